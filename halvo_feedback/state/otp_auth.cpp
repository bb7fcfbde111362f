#include "halvo_feedback/state/otp_auth.h"

#include "halvo_feedback/services/feedback_uploader.h"

#include <QPointer>

namespace halvo_feedback {

OtpAuth::OtpAuth(std::shared_ptr<FeedbackUploader> client, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
{
}

void OtpAuth::set(OtpAuthState state, std::optional<QString> error)
{
    m_state = state;
    m_error = std::move(error);
    emit changed();
}

QCoro::Task<bool> OtpAuth::tryHalvoAuth(QString applicationToken)
{
    QPointer self(this);
    auto client = m_client;
    const auto token = co_await client->exchangeHalvoAuthToken(std::move(applicationToken));
    if (!token)
        co_return false;
    client->setToken(*token);
    if (self)
        set(OtpAuthState::authenticated, std::nullopt);
    co_return true;
}

QCoro::Task<void> OtpAuth::requestCode(QString email)
{
    QPointer self(this);
    auto client = m_client;
    m_email = email;
    set(OtpAuthState::requestingCode, std::nullopt);
    const bool sent = co_await client->requestOtpCode(email);
    if (!self)
        co_return;
    if (sent)
        set(OtpAuthState::codeSent, std::nullopt);
    else
        set(OtpAuthState::error, u"Failed to send code. Check your email."_qs);
}

QCoro::Task<void> OtpAuth::verifyCode(QString code)
{
    if (!m_email)
        co_return;
    QPointer self(this);
    auto client = m_client;
    const QString email = *m_email;
    set(OtpAuthState::verifyingCode, std::nullopt);
    const auto token = co_await client->verifyOtpCode(std::move(code), email);
    if (token)
        client->setToken(*token);
    if (!self)
        co_return;
    if (token)
        set(OtpAuthState::authenticated, std::nullopt);
    else
        set(OtpAuthState::error, u"Invalid or expired code."_qs);
}

void OtpAuth::reset()
{
    m_email.reset();
    m_client->setToken(std::nullopt);
    set(OtpAuthState::idle, std::nullopt);
}

} // namespace halvo_feedback
