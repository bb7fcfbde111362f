#pragma once

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <stdexcept>

namespace platform {

struct ApiFailure;
struct HttpResponse;

// The languages the screens speak. A failure's words are kept in each; the
// screen that shows them chooses (the kit's pageLanguage, or the package's
// language where no page is at hand).
enum class Language { german, english };

// A text in each language of the screens. Built from one text (an error our
// own code words for a German screen), English falls back to it.
struct Words
{
    Words() = default;
    Words(QString both) // NOLINT(google-explicit-constructor): own words of German screens
        : german(std::move(both))
    {
    }
    Words(QString german, QString english)
        : german(std::move(german))
        , english(std::move(english))
    {
    }

    QString german;
    QString english;

    // The text in `language`; German where there is no English.
    const QString &in(Language language) const;
    bool isEmpty() const { return german.isEmpty() && english.isEmpty(); }
    bool operator==(const Words &) const = default;
};

// What a failure tells the person in front of the screen: what failed and,
// where known, why, in words; a service's own reason for refusing comes
// after them. The names of the code's parts, request lines and codes stay
// in the exception's what(), which goes to the log and to the details for
// support.
//
// Every error raised for a failed call carries its words: the clients'
// exceptions derive from this beside their std::exception base.
class WordedFailure
{
public:
    const QString &words(Language language = Language::german) const { return m_words.in(language); }
    const Words &allWords() const { return m_words; }
    // The request went out and no answer tells whether it was taken (a
    // time-out after sending, a connection lost while waiting, a gateway
    // that gave up on the service behind it, an answer that could not be
    // read or lacks what it must carry): what it asked for may have happened.
    bool outcomeUnknown() const { return m_outcomeUnknown; }

protected:
    explicit WordedFailure(Words words, bool outcomeUnknown = false);
    virtual ~WordedFailure();
    WordedFailure(const WordedFailure &) = default;
    WordedFailure &operator=(const WordedFailure &) = default;

private:
    Words m_words;
    bool m_outcomeUnknown = false;
};

// An error our own code raises with words for the user; what() is the
// detail for the log.
class WordedError : public std::runtime_error, public WordedFailure
{
public:
    WordedError(const std::string &detail, Words words, bool outcomeUnknown = false);
};

// The reason a service gives its user for refusing a call, taken from the
// error field of its JSON answer ("error", "message", "detail", "reason",
// also nested one level as {"error": {"message": ...}} or a list of such):
// one line of plain text, cut at a readable length. Empty for anything
// else: a body that is not JSON, markup, several lines, a stack trace or a
// request line are never shown (looked for with the spaces simplified), nor
// a reason that repeats what the request carried or names where it went: an
// address, a path or a query, a credential with its value, a long opaque
// word, or any of the request's own values in `sent` (see
// ApiRequest::sentValues).
QString serviceReason(const QString &body, const QStringList &sent = {});
QString serviceReason(const QByteArray &body, const QStringList &sent = {});

// The words of a failed call (time-out, refused connection, status, ...);
// a refusing status with the service's reason from the answer's body.
Words failureWords(const ApiFailure &failure);
// Whether a failed call may still have done what it asked (see
// WordedFailure::outcomeUnknown).
bool outcomeUnknown(const ApiFailure &failure);
// The words of a status a service refused a call with, followed by the
// service's reason (see serviceReason) where it gave one for a refusal (a
// status of 400 to 499; a failing server's own account is not shown).
Words statusWords(int status, const QString &reason = {});
// Whether a call refused with this status may have done what it asked all
// the same (a gateway's time-out or lost answer).
bool statusOutcomeUnknown(int status);
// The words of an exchange without a usable answer, by Qt's error.
Words transportWords(QNetworkReply::NetworkError error);
// "Der Server hat in 30 Sekunden nicht geantwortet."
Words noAnswerWords(std::chrono::milliseconds waited);
// The words of an exchange of the lower sendHttp family that gave no
// accepted answer (no answer, a bound hit, a refusing status). `sent` is the
// request it answered: a refusal's reason is read by the one rule
// (refusalReason), without anything the request carried.
Words responseWords(const HttpResponse &response, const QNetworkRequest &sent);
// The words of any other failure, whose cause is not for the user.
Words generalFailureWords();

// The words an error carries, else the general words; never its what().
Words wordsOf(const std::exception &error);
Words wordsOf(const std::exception_ptr &error);
QString wordsOf(const std::exception &error, Language language);
QString wordsOf(const std::exception_ptr &error, Language language);
// Whether the outcome of what failed is unknown (see WordedFailure).
bool outcomeUnknown(const std::exception_ptr &error);

} // namespace platform
