#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace halvo_feedback {

class FeedbackUploader;

enum class OtpAuthState { idle, requestingCode, codeSent, verifyingCode, authenticated, error };

// The sign-in to the feedback service: the silent exchange of the
// application's token, or a one-time code mailed to the user. The feedback
// token it obtains is kept by the client only, in memory.
class OtpAuth final : public QObject
{
    Q_OBJECT
public:
    explicit OtpAuth(std::shared_ptr<FeedbackUploader> client, QObject *parent = nullptr);

    OtpAuthState state() const { return m_state; }
    bool isAuthenticated() const { return m_state == OtpAuthState::authenticated; }
    const std::optional<QString> &email() const { return m_email; }
    const std::optional<QString> &error() const { return m_error; }
    FeedbackUploader &client() const { return *m_client; }

    // Exchanges the application's token; false (and nothing changed) when
    // the service gives no feedback token.
    QCoro::Task<bool> tryHalvoAuth(QString applicationToken);
    QCoro::Task<void> requestCode(QString email);
    // Checks the code against the kept e-mail; nothing happens without one.
    QCoro::Task<void> verifyCode(QString code);
    // Back to idle: e-mail, error and the client's token forgotten.
    void reset();

signals:
    void changed();

private:
    void set(OtpAuthState state, std::optional<QString> error);

    std::shared_ptr<FeedbackUploader> m_client;
    OtpAuthState m_state = OtpAuthState::idle;
    std::optional<QString> m_email;
    std::optional<QString> m_error;
};

} // namespace halvo_feedback
