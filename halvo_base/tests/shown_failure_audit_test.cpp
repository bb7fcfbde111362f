// What a user reads of a failure is words: an exception's own text (its
// what(), a caught error's text) names the code's parts and the request, and
// belongs in the log and in the details for support. This looks through the
// product's sources for every read of such a text that is not on its way
// there: a statement that reads it must log it, throw it on inside another
// error's detail, or hand it to the details of a failure view. Everything
// else shows words (platform::wordsOf, CaughtError::words,
// halvo_log::failureMessage).

#include "halvo_base/tests/product_sources.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The names a source gives to errors: what a catch clause binds, a caught
// error held in a variable or parameter (CaughtError, an exception type's
// reference or pointer, passed by value or held in an optional), whatever it
// is called.
QSet<QString> errorNames(const QString &text)
{
    static const QRegularExpression bindings(
        uR"(\bcatch\s*\(\s*(?:const\s+)?[\w:<>]+\s*[&*]?\s*(\w+)\s*\))"_qs
        uR"(|\bCaughtError\s*>?\s*[&*]?\s*(\w+)\s*[;=,)({])"_qs
        uR"(|\b\w*(?:Exception|Error|Failure|exception)\s*>?\s*(?:const\s*)?[&*]?\s*(\w+)\s*[;=,)({])"_qs
        uR"(|\bauto\s*[&*]?\s*(\w+)\s*=\s*(?:dynamic_cast<[^>]*(?:Exception|Error|Failure)\b|[\w:]*CaughtError::))"_qs);
    QSet<QString> names;
    for (auto it = bindings.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        for (int group = 1; group <= match.lastCapturedIndex(); ++group) {
            if (!match.captured(group).isEmpty())
                names.insert(match.captured(group));
        }
    }
    return names;
}

// The names as alternatives of a pattern ("a|b"), in a fixed order.
QString alternativesOf(const QSet<QString> &names)
{
    QStringList escaped;
    for (const QString &name : names)
        escaped.append(QRegularExpression::escape(name));
    escaped.sort();
    return escaped.join(u'|');
}

// The texts a call hands out through an out-parameter: a text whose address
// a call is given (`&why`, `&m_error`) and whose name says it is a reason,
// as a library's loader, a renderer or a file writer fills one with its own
// words (dlopen's, the renderer's, the file's error text).
// `declared` is where the text's type may stand: the source and its header.
QSet<QString> handedOutReasons(const QString &text, const QString &declared)
{
    static const QRegularExpression passed(uR"([(,]\s*&\s*(\w+)\s*(?=[,)]))"_qs);
    static const QRegularExpression reason(uR"(why|reason|error|problem|fail|cause)"_qs,
                                           QRegularExpression::CaseInsensitiveOption);
    QSet<QString> names;
    for (auto it = passed.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        const QRegularExpression text(uR"(\b(?:QString|std::string)\s+%1\b)"_qs.arg(QRegularExpression::escape(name)));
        if (reason.match(name).hasMatch() && text.match(declared).hasMatch())
            names.insert(name);
    }
    return names;
}

// A statement with its string literals emptied: the words in them are no read.
QString withoutLiterals(QString statement)
{
    static const QRegularExpression literal(uR"("(?:[^"\\]|\\.)*")"_qs);
    return statement.replace(literal, u"\"\""_qs);
}

// Reads of such a text as it is: the name alone, not where it is declared,
// handed to the call that fills it, assigned, cleared or tested for
// emptiness. And a reason kept by a part that loads a library, read through
// its accessor into a text (`+ m_engine.error()`).
QRegularExpression reasonReads(const QSet<QString> &names)
{
    QString pattern =
        uR"(\+\s*[\w.>-]*\w\s*(?:\.|->)\s*error\(\s*\)(?!\s*(?:\.|->))|(?:\.|->)\s*error\(\s*\)\s*(?:\+|\.\s*(?:toStdString|message)\s*\())"_qs;
    if (const QString escaped = alternativesOf(names); !escaped.isEmpty()) {
        pattern += uR"(|(?<![&\w.>*])(?<!QString )\b(?:%1)\b(?!\s*(?:\+?=[^=]|(?:\.|->)\s*(?:isEmpty|isNull|clear)\b|\()))"_qs
                       .arg(escaped);
    }
    return QRegularExpression(pattern);
}

// Reads of an exception's own text: its what(), the accessors of the
// service's text (toString(), body(), message(), text()), its detail, a
// caught error's text, errorText(); through any name the source gives an
// error, also through an accessor of it (failure().message). An object's own
// error text (errorString() of a reply, a file, a saved file, an image
// reader, a library) is one too.
QRegularExpression ownText(const QSet<QString> &names)
{
    QString pattern =
        uR"(\.what\(\)|\bCaughtError::\w+\([^;]*?\)\s*\.\s*text\b|\berrorText\(\s*(?!const\b)\w+\s*\))"_qs
        uR"(|(?<!QString )\berrorString\b(?!\s*\+?=[^=]))"_qs
        uR"(|\b\w*(?:[eE]rror|[fF]ailure|caught|[cC]ause)\w*\s*(?:\.|->)\s*(?:text|[dD]etails?)\b(?!\s*\())"_qs;
    if (const QString escaped = alternativesOf(names); !escaped.isEmpty()) {
        pattern += uR"(|\b(?:%1)\s*(?:\.|->)\s*(?:\w+\(\s*\)\s*(?:\.|->)\s*)?(?:(?:what|toString|body|message|text|details?)\s*\(\s*\)|(?:text|message|body|details?)\b(?!\s*\(|\s*\+?=[^=])))"_qs
                       .arg(escaped);
    }
    return QRegularExpression(pattern);
}

// Where such a text may go: the log, another error's detail (a text thrown
// on, a detail kept for support), the details of a failure view.
const QRegularExpression &forTheLog()
{
    static const QRegularExpression pattern(
        uR"(\berrorString\s*=[^=]|ErrorReporter::|\breporter->|\bq(?:C)?(?:Warning|Debug|Info|Critical)\b|\bfprintf\b|\bextra\w*\s*\[|\bJson\b|\btoStdString\(|\bthrow\b|\bFailureNotice\(|\bwarnSaveFailed\(|\b\w*[dD]etail\w*\s*\+?=[^=]|\b[A-Z]\w*(?:Exception|Error)\s*\()"_qs);
    return pattern;
}

// The files that turn errors into log entries and details.
const QStringList &homes()
{
    static const QStringList files{
        u"halvo_log/models/caught_error.cpp"_qs,
        u"halvo_log/services/error_reporter.cpp"_qs,
        u"halvo_log/services/global_error_handlers.cpp"_qs,
        u"halvo_log_views/core/error_details.cpp"_qs,
    };
    return files;
}

// The statements of a source, comments taken out, white space folded.
QStringList statementsOf(QString text)
{
    static const QRegularExpression block(uR"(/\*.*?\*/)"_qs, QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression line(uR"((?<!:)//[^\n]*)"_qs);
    static const QRegularExpression space(uR"(\s+)"_qs);
    text.remove(block);
    text.remove(line);
    QStringList statements;
    for (QString statement : text.split(QRegularExpression(uR"([;{}])"_qs), Qt::SkipEmptyParts)) {
        statement = statement.replace(space, u" "_qs).trimmed();
        if (!statement.isEmpty())
            statements.append(statement);
    }
    return statements;
}

// An error for the user whose words are its own detail: whatever text it is
// made with (an object's error text, a service's) is shown as it is. One
// made only of a literal (a `const char *`, words written in the code) may.
bool wordsOfItsText(const QString &statement)
{
    static const QRegularExpression pattern(
        uR"(\bWordedError\s*\(\s*(\w+)(?:\s*\.\s*toStdString\(\s*\))?\s*,\s*(?:QString::from\w+\(\s*)?\1\b)"_qs);
    const QRegularExpressionMatch match = pattern.match(statement);
    if (!match.hasMatch())
        return false;
    const QRegularExpression literal(uR"(\bconst\s+char\s*\*\s*%1\b)"_qs.arg(match.captured(1)));
    return !literal.match(statement).hasMatch();
}

// The statements of `text` that read an exception's own text for anything
// but the log.
QStringList findingsIn(const QString &relative, const QString &text, const QString &header = {})
{
    if (homes().contains(relative))
        return {};
    const QStringList statements = statementsOf(text);
    const QString joined = statements.join(u";\n"_qs);
    const QRegularExpression reads = ownText(errorNames(joined));
    const QRegularExpression reasons = reasonReads(handedOutReasons(joined, text + header));
    QStringList findings;
    for (const QString &statement : statements) {
        const bool read = reads.match(statement).hasMatch() || reasons.match(withoutLiterals(statement)).hasMatch();
        if ((read && !forTheLog().match(statement).hasMatch()) || wordsOfItsText(statement))
            findings.append(statement);
    }
    return findings;
}

// Known reads, each by its file and a part of the statement, with why it
// stands. An entry that no longer matches fails the audit.
struct Known
{
    const char *file;
    const char *part;
};
const Known kKnown[] = {
    // For the log alone, carried to where it is written.
    {"halvo_pluggable_ui/chat/chat_message.cpp", "result.firstError ="},
    {"halvo_feedback/longpress/global_long_press_feedback.cpp", "std::pair(QImage(),"},
    // The reason of a format failure, which becomes another error's text.
    {"halvo_base/json/json_reader.cpp", "failure.message = e.what()"},
    {"halvo_pluggable_ui/toolbox/swiss_qr_decoder.cpp", "QString::fromStdString(failure.message)"},
    // The request layer's own wording of a failed call ("status 404", "no
    // data for 30000 ms"), the text of the error it raises.
    {"platform/net/api_call.cpp", "return failure.request + u\": \"_qs + failure.message"},
    // The vault's own errors, carried from the worker that derives the keys
    // to the same error on the UI thread.
    {"halvo_pwd_manager/crypto/crypto_service.cpp", "outcome.message = errorText(error)"},
    {"halvo_pwd_manager/crypto/random_source.cpp", "return QString::fromUtf8(error.what())"},
    // An object's own error text carried as a detail: into what() of the
    // error the request layer raises, into a thrown error's detail, or
    // handed out to a caller that logs it and says the failure in its words
    // (the document renderers' and decoders' reasons, the module loader's,
    // the private files', the speech engine's and the player's state).
    {"platform/net/api_call.cpp", "failure.message = response.errorString"},
    {"platform/private_files.cpp", "*error = file.errorString()"},
    {"platform/linux/module_loader.cpp", "*error = library.errorString()"},
    {"platform/linux/qt_text_to_speech.cpp", "m_engine->errorString()"},
    {"platform/linux/qt_audio_player.cpp", "emit failed(m_player.errorString())"},
    {"halvo_ai_kavra_app/agents/views/document_module.cpp", "reader.errorString()"},
    {"halvo_ai_kavra_app/agents/engine/document_engine.cpp", "status.message"},
    {"halvo_ai_kavra_app/agents/views/screen_agent_documents_tab.cpp", "file.errorString()"},
    {"halvo_ai_kavra_app/voice/services/recording_service.cpp", "const QString why = file->errorString()"},
    {"halvo_ai_kavra_app/voice/views/chat_voice_composer.cpp", "picked.error = file.errorString()"},
    // A loader's or renderer's reason handed on through an out-parameter or
    // an accessor to callers that log it and say the failure in their words
    // (the PDF preview, the documents tab's pictures, the lazy modules).
    {"platform/linux/module_loader.h", "return m_error"},
    {"halvo_ai_kavra_app/agents/views/document_module.cpp", "*error = u\"Die Dokumentanzeige ist nicht verfügbar (\"_qs + why"},
    {"halvo_ai_kavra_app/agents/views/document_module.cpp", "*error = moduleError"},
    {"halvo_ai_kavra_app/agents/views/screen_agent_documents_tab.cpp", "std::pair<QImage, QString>(std::move(image), why)"},
    // The desktop's refusal of a notification, which the notification
    // service logs.
    {"platform/linux/dbus_notifications.cpp", "reply.error().name() + QStringLiteral(\": \") + reply.error().message()"},
    // The QR-bill decoder gives no error object: the words are shown, its
    // text is logged and waits behind "Details".
    {"halvo_pluggable_ui/toolbox/swiss_qr_decoder.cpp", "response.errorString, platform::responseWords(response, request)"},
};

} // namespace

TEST(ShownFailureAudit, TheRuleFiresOnEveryWayOfReadingAnErrorsText)
{
    struct Case
    {
        const char *way;
        QString source;
        QString finding;
    };
    const Case cases[] = {
        {"what()", uR"(void S::failed(const std::exception &e) { m_status->setText(QString::fromUtf8(e.what())); })"_qs,
         u"m_status->setText(QString::fromUtf8(e.what()))"_qs},
        {"toString() of a caught error",
         uR"(void S::load() { try { go(); } catch (const GatewayApiException &zq) { m_banner->setText(zq.toString()); } })"_qs,
         u"m_banner->setText(zq.toString())"_qs},
        {"body() of a caught error",
         uR"(void S::load() { try { go(); } catch (const HalvoAttentionException &refusal) { show(refusal.body()); } })"_qs,
         u"show(refusal.body())"_qs},
        {"message() of an error reached by a cast",
         uR"(QString hint(const std::exception &x) { const auto *api = dynamic_cast<const PwdApiException *>(&x); return api->message(); })"_qs,
         u"return api->message()"_qs},
        {"the text of a caught error held under any name",
         uR"(void S::load() { const halvo_log::CaughtError held = halvo_log::CaughtError::current(); m_line->setText(held.text); })"_qs,
         u"m_line->setText(held.text)"_qs},
        {"the text of a caught error handed in",
         uR"(void S::show(const halvo_log::CaughtError &got) { m_line->setText(u"Fehler: "_qs + got.text); })"_qs,
         u"m_line->setText(u\"Fehler: \"_qs + got.text)"_qs},
        {"a failure's message", uR"(void S::failed(const platform::ApiFailure &f) { m_status->setText(f.message); })"_qs,
         u"m_status->setText(f.message)"_qs},
        {"errorText()", uR"(void S::failed(const std::exception &x) { setMessage(errorText(x)); })"_qs,
         u"setMessage(errorText(x))"_qs},
        {"a name that says error", uR"(void S::failed() { m_error = failure->text; })"_qs, u"m_error = failure->text"_qs},
        {"errorString() of a saved file",
         uR"(void S::save() { QSaveFile file(m_path); if (!file.commit()) m_status->setText(u"Nicht gespeichert: "_qs + file.errorString()); })"_qs,
         u"if (!file.commit()) m_status->setText(u\"Nicht gespeichert: \"_qs + file.errorString())"_qs},
        {"errorString() of an image reader handed out",
         uR"(QImage read(QImageReader &reader, QString *why) { *why = reader.errorString(); })"_qs,
         u"*why = reader.errorString()"_qs},
        {"a failure passed by value",
         uR"(void S::failed(platform::ApiFailure got) { m_status->setText(got.message); })"_qs,
         u"m_status->setText(got.message)"_qs},
        {"a failure held in an optional",
         uR"(void S::load() { std::optional<platform::ApiFailure> held = take(); m_status->setText(held->message); })"_qs,
         u"m_status->setText(held->message)"_qs},
        {"a read through an accessor",
         uR"(void S::failed(const platform::ApiError &e) { m_status->setText(e.failure().message); })"_qs,
         u"m_status->setText(e.failure().message)"_qs},
        {"an error's detail",
         uR"(void S::failed(const GatewayApiException &refusal) { m_status->setText(refusal.detail); })"_qs,
         u"m_status->setText(refusal.detail)"_qs},
        {"a detail under a name that says error",
         uR"(void S::failed() { m_status->setText(lastError.details); })"_qs,
         u"m_status->setText(lastError.details)"_qs},
        {"a library's reason handed out through an out-parameter",
         uR"(void S::open() { QString why; if (!createPageView(m_path, this, &why)) m_status->setText(u"Nicht angezeigt: "_qs + why); })"_qs,
         u"if (!createPageView(m_path, this, &why)) m_status->setText(u\"Nicht angezeigt: \"_qs + why)"_qs},
        {"a reason kept in a member that a loader filled",
         uR"(class S { QString m_loadError; }; bool S::resolve() { m_found = resolveModuleSymbol(m_file, m_symbol, &m_loadError) != nullptr; return m_found; } QString S::problem() { return m_missing + u": "_qs + m_loadError; })"_qs,
         u"return m_missing + u\": \"_qs + m_loadError"_qs},
        {"a loader's reason read through its accessor",
         uR"(QString S::problem() const { return u"Keine Sprachausgabe: "_qs + m_engine.error(); })"_qs,
         u"return u\"Keine Sprachausgabe: \"_qs + m_engine.error()"_qs},
        {"words made of an error's text",
         uR"(struct F : platform::WordedError { explicit F(const std::string &text) : WordedError(text, QString::fromStdString(text)) {} };)"_qs,
         u"explicit F(const std::string &text) : WordedError(text, QString::fromStdString(text))"_qs},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(findingsIn(u"screen.cpp"_qs, c.source), QStringList{c.finding}) << c.way;
    }
}

TEST(ShownFailureAudit, TheLogTheDetailsAndOtherTextsPass)
{
    const QString planted = uR"(
        void Screen::failed(const std::exception &error)
        {
            // error.what() in a comment is no read.
            ErrorReporter::warn(u"screen"_qs, u"failed"_qs, QString::fromUtf8(error.what()));
            throw WrappedError(error.what());
            m_words->setText(halvo_log::failureMessage(u"Laden fehlgeschlagen."_qs, caught));
            attempt.detail = caught.text;
            m_title->setText(target.toString());
            m_hint->setText(dialog.message());
        }
        struct Written : platform::WordedError
        {
            explicit Written(const char *words) : WordedError(words, QString::fromUtf8(words)) {}
        };
        void Screen::carry(QNetworkReply *reply) { response.errorString = reply->errorString(); }
        void Screen::show()
        {
            QString why;
            if (!createPageView(m_path, this, &why)) {
                halvo_log::ErrorReporter::warn(u"screen"_qs, u"view_failed"_qs, why);
                if (why.isEmpty())
                    why = u"unknown"_qs;
                m_status->setText(u"Die Datei lässt sich nicht anzeigen."_qs);
            }
            if (reply->error() != QNetworkReply::NoError)
                m_status->setText(u"Nicht geladen."_qs);
        })"_qs;
    EXPECT_EQ(findingsIn(u"screen.cpp"_qs, planted), QStringList{});
}

TEST(ShownFailureAudit, ExceptionTextsReachOnlyTheLogAndTheDetails)
{
    QList<bool> knownSeen(std::size(kKnown), false);
    const auto sources = audit::productSources();
    ASSERT_GT(sources.size(), 100);
    QHash<QString, QString> headers;
    for (const auto &[relative, text] : sources) {
        if (relative.endsWith(u".h"))
            headers.insert(relative.chopped(2), text);
    }
    for (const auto &[relative, text] : sources) {
        const QString header = relative.endsWith(u".cpp") ? headers.value(relative.chopped(4)) : QString();
        for (const QString &finding : findingsIn(relative, text, header)) {
            bool known = false;
            for (size_t i = 0; i < std::size(kKnown); ++i) {
                if (relative == QLatin1String(kKnown[i].file) && finding.contains(QString::fromUtf8(kKnown[i].part))) {
                    knownSeen[i] = true;
                    known = true;
                }
            }
            EXPECT_TRUE(known) << "an exception's own text read for the user in " << relative.toStdString() << ": "
                               << finding.toStdString();
        }
    }
    for (size_t i = 0; i < std::size(kKnown); ++i) {
        EXPECT_TRUE(knownSeen[i]) << "a known read no longer found, take it off the list: " << kKnown[i].file << ": "
                                  << kKnown[i].part;
    }
}
