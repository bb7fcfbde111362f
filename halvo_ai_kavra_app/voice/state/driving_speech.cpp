/*
 * Turns chat bubbles into text fit for speaking. drivingSpeechText strips the Markdown from the
 * content, reads the sender from the metadata and, for the working and awareness kinds, puts the
 * worker's name in front. The functions keep no state beyond their compiled patterns, so they can
 * be called in any order.
 */
#include "halvo_ai_kavra_app/voice/state/driving_speech.h"

#include "halvo_pluggable_ui/chat/chat_message.h"

#include <QRegularExpression>

namespace halvo_ai_kavra_app {

QString stripMarkdownForSpeech(const QString &markdown)
{
    static const QRegularExpression link(QStringLiteral(R"(\[([^\]]*)\]\([^)]*\))"));
    static const QRegularExpression marks(QStringLiteral("[*`_#>~]+"));
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    QString text = markdown;
    text.replace(link, QStringLiteral("\\1"));
    text.remove(marks);
    // Folded after the marks are gone, because their removal leaves gaps: "a * b" first loses the
    // star and keeps two blanks, then becomes "a b".
    text.replace(blanks, QStringLiteral(" "));
    return text.trimmed();
}

QString spokenSenderName(const QString &sender)
{
    static const QRegularExpression separators(QStringLiteral("[_-]+"));
    const QString trimmed = sender.trimmed();
    QString rest;
    if (trimmed.startsWith(u"worker-"))
        rest = trimmed.mid(7);
    else if (trimmed.startsWith(u"delegated-"))
        rest = trimmed.mid(10);
    else
        return {};
    // A run of separators gives one blank: "delegated-build--log_reader" is cut to
    // "build--log_reader" and becomes "build log reader".
    return rest.replace(separators, QStringLiteral(" ")).trimmed();
}

QString drivingSpeechText(const halvo_pluggable_ui::ChatMessage &message)
{
    using halvo_pluggable_ui::ChatBubbleKind;
    const QString content = stripMarkdownForSpeech(message.content);
    const QString name =
        message.metadata.has_value() ? spokenSenderName(halvo_base::readString(*message.metadata, "sender")) : QString();
    if (name.isEmpty())
        return content;
    if (message.kind == ChatBubbleKind::working)
        return name + QStringLiteral(" arbeitet: ") + content;
    if (message.kind == ChatBubbleKind::awareness)
        return name + QStringLiteral(": ") + content;
    return content;
}

bool isReadableBubble(const halvo_pluggable_ui::ChatMessage &message)
{
    return !message.isUser && !message.content.trimmed().isEmpty();
}

QString cutText(const QString &text, int n)
{
    // The mark comes on top of the limit: "abcdef" with n = 4 gives "abcd…", five characters long.
    return text.size() > n ? text.left(n) + QStringLiteral("…") : text;
}

} // namespace halvo_ai_kavra_app
