#pragma once

#include <QNetworkReply>
#include <QString>

#include <chrono>
#include <exception>
#include <stdexcept>

namespace platform {

struct ApiFailure;
struct HttpResponse;

// What a failure tells the person in front of the screen: what failed and,
// where known, why, in words (German, as the screens speak). The names of
// the code's parts, request lines and codes stay in the exception's what(),
// which goes to the log and to the details for support.
//
// Every error raised for a failed call carries its words: the clients'
// exceptions derive from this beside their std::exception base.
class WordedFailure
{
public:
    const QString &words() const { return m_words; }
    // The request went out and no answer tells whether it was taken (a
    // time-out after sending, a connection lost while waiting, a gateway
    // that gave up on the service behind it, an answer that could not be
    // read or lacks what it must carry): what it asked for may have happened.
    bool outcomeUnknown() const { return m_outcomeUnknown; }

protected:
    explicit WordedFailure(QString words, bool outcomeUnknown = false);
    virtual ~WordedFailure();
    WordedFailure(const WordedFailure &) = default;
    WordedFailure &operator=(const WordedFailure &) = default;

private:
    QString m_words;
    bool m_outcomeUnknown = false;
};

// An error our own code raises with words for the user; what() is the
// detail for the log.
class WordedError : public std::runtime_error, public WordedFailure
{
public:
    WordedError(const std::string &detail, QString words, bool outcomeUnknown = false);
};

// The words of a failed call (time-out, refused connection, status, ...).
QString failureWords(const ApiFailure &failure);
// Whether a failed call may still have done what it asked (see
// WordedFailure::outcomeUnknown).
bool outcomeUnknown(const ApiFailure &failure);
// The words of a status a service refused a call with.
QString statusWords(int status);
// Whether a call refused with this status may have done what it asked all
// the same (a gateway's time-out or lost answer).
bool statusOutcomeUnknown(int status);
// The words of an exchange without a usable answer, by Qt's error.
QString transportWords(QNetworkReply::NetworkError error);
// "Der Server hat in 30 Sekunden nicht geantwortet."
QString noAnswerWords(std::chrono::milliseconds waited);
// The words of an exchange of the lower sendHttp family that gave no
// accepted answer (no answer, a bound hit, a refusing status).
QString responseWords(const HttpResponse &response);
// The words of any other failure, whose cause is not for the user.
QString generalFailureWords();

// The words an error carries, else the general words; never its what().
QString wordsOf(const std::exception &error);
QString wordsOf(const std::exception_ptr &error);
// Whether the outcome of what failed is unknown (see WordedFailure).
bool outcomeUnknown(const std::exception_ptr &error);

} // namespace platform
