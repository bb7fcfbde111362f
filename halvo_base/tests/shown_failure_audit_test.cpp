// What a user reads of a failure is words: an exception's own text (its
// what(), a caught error's text) names the code's parts and the request, and
// belongs in the log and in the details for support. This looks through the
// product's sources for every read of such a text that is not on its way
// there: a statement that reads it must log it, throw it on inside another
// error's detail, or hand it to the details of a failure view. Everything
// else shows words (platform::wordsOf, CaughtError::words,
// halvo_log::failureMessage).

#include "halvo_base/tests/product_sources.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Reads of an exception's own text.
const QRegularExpression &ownText()
{
    static const QRegularExpression pattern(
        uR"(\.what\(\)|\bCaughtError::\w+\([^;]*?\)\s*\.\s*text\b|\berrorText\(\s*(?!const\b)\w+\s*\)|\b\w*(?:[eE]rror|[fF]ailure|caught|[cC]ause)\w*\s*(?:\.|->)\s*text\b(?!\s*\())"_qs);
    return pattern;
}

// Where such a text may go: the log, another error's detail, the details
// for support of a failure view.
const QRegularExpression &forTheLog()
{
    static const QRegularExpression pattern(
        uR"(ErrorReporter::|\breporter->|\bq(?:C)?(?:Warning|Debug|Info|Critical)\b|\bfprintf\b|\bextra\w*\s*\[|\bJson\b|\btoStdString\(|\bthrow\b|\bFailureNotice\(|\bwarnSaveFailed\()"_qs);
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

// The statements of `text` that read an exception's own text for anything
// but the log.
QStringList findingsIn(const QString &relative, const QString &text)
{
    if (homes().contains(relative))
        return {};
    QStringList findings;
    for (const QString &statement : statementsOf(text)) {
        if (ownText().match(statement).hasMatch() && !forTheLog().match(statement).hasMatch())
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
    // The pipeline's state keeps the cause of a failed submission ("Failed
    // to submit: ..."), and the queued voice notes store each attempt's
    // error: stored records, whose screens are being moved to words.
    {"halvo_ai_kavra_app/coordinator/state/thread_notifier.cpp", "const QString text ="},
    {"halvo_ai_kavra_app/voice/services/pending_voice_sender.cpp", "attempt.error = caught.text"},
    {"halvo_ai_kavra_app/voice/views/chat_voice_composer.cpp", "attempt.error ="},
    // The password manager's messages: its own errors are written for the
    // user; being moved to words for the service's failures.
    {"halvo_pwd_manager/views/change_password_dialog.cpp", "setMessage(errorText(error))"},
    {"halvo_pwd_manager/crypto/crypto_service.cpp", "outcome.message = errorText(error)"},
    {"halvo_pwd_manager/crypto/random_source.cpp", "return QString::fromUtf8(error.what())"},
    {"halvo_pwd_manager/state/vault_controller.cpp", "m_error ="},
    {"halvo_pwd_manager/state/pwd_auth_controller.cpp", "return errorText(error)"},
};

} // namespace

TEST(ShownFailureAudit, TheRuleFiresOnAPlantedReadAndPassesTheLog)
{
    const QString planted = uR"(
        void Screen::failed(const std::exception &error)
        {
            // error.what() in a comment is no read.
            m_status->setText(u"Fehler: "_qs + QString::fromUtf8(error.what()));
            m_error = failure->text;
            ErrorReporter::warn(u"screen"_qs, u"failed"_qs, QString::fromUtf8(error.what()));
            throw WrappedError(error.what());
            m_words->setText(halvo_log::failureMessage(u"Laden fehlgeschlagen."_qs, caught));
        })"_qs;
    const QStringList findings = findingsIn(u"screen.cpp"_qs, planted);
    EXPECT_EQ(findings, (QStringList{u"m_status->setText(u\"Fehler: \"_qs + QString::fromUtf8(error.what()))"_qs,
                                     u"m_error = failure->text"_qs}));
}

TEST(ShownFailureAudit, ExceptionTextsReachOnlyTheLogAndTheDetails)
{
    QList<bool> knownSeen(std::size(kKnown), false);
    const auto sources = audit::productSources();
    ASSERT_GT(sources.size(), 100);
    for (const auto &[relative, text] : sources) {
        for (const QString &finding : findingsIn(relative, text)) {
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
