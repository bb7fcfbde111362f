/*
 * Reads question overlays for a terminal pane and words the lines typed back into it. A list item
 * becomes a content record whose markdown is then split at its headings into a preamble and
 * questions, each with a body and options. The line builders take such a question and name it by
 * its number, or by its title when it has none. Because those lines go into a terminal, the slot
 * id is checked for control characters when the item is read. The patterns are static, built on
 * first use and shared by later calls.
 */
#include "kavra_admin/models/tmux_overlay.h"

#include <QRegularExpression>

#include <stdexcept>

namespace kavra_admin {

using halvo_base::Json;

namespace {

QString textMember(const Json &item, const char *key, const QString &fallback)
{
    const auto it = item.find(key);
    if (it == item.end() || it->is_null())
        return fallback;
    // Fails loudly instead of using the fallback, which is meant for a missing or null member
    // only.
    if (!it->is_string())
        throw std::runtime_error(std::string("overlay item member \"") + key + "\" is not text");
    return halvo_base::toQString(it->get<std::string>());
}

// Every pattern over overlay text starts with (*ANY): "." stops and "$"
// matches at any line terminator (CR, LS and PS too, not only LF), so a
// heading or an option never runs on past its line, and nothing taken from
// it can end the line typed into the pane early.
const QRegularExpression &headingExpression()
{
    static const QRegularExpression re(uR"((*ANY)^##\s+(.+)$)"_qs, QRegularExpression::MultilineOption);
    return re;
}

const QRegularExpression &numberedTitleExpression()
{
    static const QRegularExpression re(uR"((*ANY)^(\d+)\.\s*(.*)$)"_qs);
    return re;
}

const QRegularExpression &optionExpression()
{
    static const QRegularExpression re(uR"((*ANY)^-\s+\[\s*[xX ]?\s*\]\s*(.+)$)"_qs, QRegularExpression::MultilineOption);
    return re;
}

const QRegularExpression &labelDescriptionExpression()
{
    // The lazy first group splits at the first dash with white space on both sides: "Blue-green —
    // fast - cheap" gives the label "Blue-green" and the description "fast - cheap".
    static const QRegularExpression re(uR"((*ANY)^(.+?)\s+[—\-]\s+(.+)$)"_qs);
    return re;
}

const QRegularExpression &closingRuleExpression()
{
    // Without the multiline option "$" means the end of the text, so a "---" in the middle of a
    // body stays.
    static const QRegularExpression re(uR"(\s*---\s*$)"_qs);
    return re;
}

OverlayQuestion parseQuestion(const QString &heading, QStringView block)
{
    OverlayQuestion question;
    const QRegularExpressionMatch numbered = numberedTitleExpression().match(heading);
    if (numbered.hasMatch()) {
        bool ok = false;
        const qint64 number = numbered.captured(1).toLongLong(&ok);
        // A number too large for qint64 leaves the question unnumbered; its digits are gone from
        // the title all the same.
        if (ok)
            question.number = number;
        question.title = numbered.captured(2).trimmed();
    } else {
        question.title = heading;
    }

    const QString blockText = block.toString();
    QRegularExpressionMatchIterator options = optionExpression().globalMatch(blockText);
    if (options.hasNext()) {
        bool first = true;
        while (options.hasNext()) {
            const QRegularExpressionMatch option = options.next();
            if (first) {
                // The body is what stands before the first option. The match offsets count from
                // the start of blockText, so the cut has to be made in that same string.
                question.body = blockText.left(option.capturedStart()).trimmed();
                first = false;
            }
            const QString text = option.captured(1).trimmed();
            const QRegularExpressionMatch split = labelDescriptionExpression().match(text);
            if (split.hasMatch())
                question.options.append({split.captured(1).trimmed(), split.captured(2).trimmed()});
            else
                question.options.append({text, {}});
        }
    } else {
        question.body = blockText.trimmed();
    }
    // Runs after both branches, since a rule can close a body with or without options behind it.
    const QRegularExpressionMatch closing = closingRuleExpression().match(question.body);
    if (closing.hasMatch())
        question.body = question.body.left(closing.capturedStart()).trimmed();
    return question;
}

QString questionReference(const OverlayQuestion &question)
{
    if (question.number)
        return u"q="_qs + QString::number(*question.number);
    return u"q=\""_qs + question.title + u'"';
}

} // namespace

TmuxOverlayContent TmuxOverlayContent::fromListItem(const Json &item)
{
    if (!item.is_object())
        throw std::runtime_error("overlay item is not an object");
    TmuxOverlayContent content;
    content.slotId = textMember(item, "slot_id", u"main"_qs);
    // The slot id goes into a line typed into the pane.
    for (const QChar c : content.slotId) {
        // Line and paragraph separators have Unicode categories of their own, so the control
        // category does not cover them and they are named here.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            throw std::runtime_error("overlay item member \"slot_id\" holds a control character");
    }
    content.title = textMember(item, "title", {});
    content.markdown = textMember(item, "markdown", {});
    content.etag = textMember(item, "etag", {});
    // The value is not kept; the call is there for its type check, so an item whose "ts" is not
    // text fails like the others.
    textMember(item, "ts", {});
    return content;
}

ParsedOverlay parseOverlayMarkdown(const QString &markdown)
{
    ParsedOverlay parsed;
    QList<QRegularExpressionMatch> headings;
    QRegularExpressionMatchIterator it = headingExpression().globalMatch(markdown);
    while (it.hasNext())
        headings.append(it.next());
    // Without a heading the whole text is the preamble, passed on untrimmed.
    if (headings.isEmpty()) {
        parsed.markdown = markdown;
        return parsed;
    }
    parsed.markdown = markdown.left(headings.first().capturedStart()).trimmed();
    for (qsizetype i = 0; i < headings.size(); ++i) {
        // A block runs from the end of its heading to the start of the next one, or to the end of
        // the text. "Intro\n## 1. A\nx\n## B" has headings at 6 to 13 and 16 to 20: the first
        // block is "\nx\n", giving question 1, "A", with body "x"; the second is empty.
        const qsizetype start = headings[i].capturedEnd();
        const qsizetype end = i + 1 < headings.size() ? headings[i + 1].capturedStart() : markdown.size();
        parsed.questions.append(
            parseQuestion(headings[i].captured(1).trimmed(), QStringView(markdown).mid(start, end - start)));
    }
    return parsed;
}

QString stripOverlayMarkdown(const QString &text)
{
    static const QRegularExpression bold(uR"(\*\*(.+?)\*\*)"_qs);
    static const QRegularExpression italic(uR"(\*(.+?)\*)"_qs);
    static const QRegularExpression code(uR"(`([^`\n]+)`)"_qs);
    QString out = text;
    // Bold has to go before italic: the italic pattern run first would turn "**a**" into "*a*" and
    // leave marks behind.
    out.replace(bold, u"\\1"_qs);
    out.replace(italic, u"\\1"_qs);
    out.replace(code, u"\\1"_qs);
    return out;
}

QString overlayAnswerLine(const OverlayQuestion &question, const QString &answer)
{
    if (question.number)
        return QString::number(*question.number) + u": "_qs + answer;
    return answer;
}

QString overlayClarifyRequest(const QString &slotId, const OverlayQuestion &question)
{
    // The slot id appears twice, as the reference in the tag and as the target of the new content.
    // The pieces hold no line break, so the request stays a single line as long as its slot id and
    // title do.
    return u"[RFV-clarify slot="_qs + slotId + u' ' + questionReference(question)
           + u"] Operator tapped \"Frage nicht klar genug\" via …-menu. Please re-emit the overlay markdown into slot "_qs
           + slotId + u" with expanded content for question "_qs
           + (question.number ? QString::number(*question.number) : u"(see title)"_qs)
           + u": (a) concrete examples for each option, (b) explicit pros/cons table, (c) any prerequisite/context "
             u"the operator might lack. Keep slot_id identical; the iOS app will hot-swap the content."_qs;
}

QString overlayNextStepsRequest(const QString &slotId, const OverlayQuestion &question)
{
    // The title becomes the start of a suggested slot id: "Deploy Plan" gives
    // "deploy-plan-next-steps". The request asks for a new slot, unlike the clarify request, which
    // keeps the old one.
    QString suggestion = question.title.toLower();
    suggestion.replace(u' ', u'-');
    return u"[RFV-next-steps slot="_qs + slotId + u' ' + questionReference(question)
           + u"] Operator tapped \"Nächste Schritte vorschlagen\" via …-menu. Push a new overlay (different slot_id, "
             u"suggestion: \""_qs
           + suggestion
           + u"-next-steps\") with proposed next-step options ranked by priority, each with (a) concrete deliverable, "
             u"(b) effort estimate, (c) pros/cons. Include an \"all-in-one sequence\" option that bundles them. Use "
             u"overlay-push send with the new slot_id."_qs;
}

} // namespace kavra_admin
