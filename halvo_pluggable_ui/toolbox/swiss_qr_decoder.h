#pragma once

#include <QNetworkRequest>

#include "halvo_base/json/json_reader.h"
#include "platform/net/failure_words.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace platform {
class KeyStore;
}

namespace halvo_pluggable_ui {

using halvo_base::Json;

// What one decoding gave: the decoded bill (none when the service sent
// none), or the failure: its text as the decoder or the exchange gave it
// (for the log and the details; friendlySwissQrError reads it) and its
// words for the user.
struct SwissQrDecodeResult
{
    std::optional<Json> parsed;
    std::optional<QString> error;
    platform::Words words;
};

// The client of the outside service that decodes the payload of a Swiss
// QR-bill: POST "<base>/decode" with {"qr_text": ...} and the key in
// "x-api-key". The base address is an installation setting, the key lives
// in the key store under `keyName` and is read for each request (without
// one the request goes without the header: Qt sends no empty header). Without a base address the client is not configured
// and sends nothing; a base address must be https unless it is a loopback
// host, so the key never crosses a network in the clear.
class SwissQrDecoderClient
{
public:
    static constexpr const char *defaultKeyName = "swiss_qr_decoder/api_key";
    static constexpr qint64 maxBodyBytes = 1024 * 1024;

    SwissQrDecoderClient(QNetworkAccessManager &nam, std::shared_ptr<platform::KeyStore> keyStore,
                         QUrl baseUrl = {}, QString keyName = QString::fromLatin1(defaultKeyName));

    void setBaseUrl(QUrl baseUrl) { m_baseUrl = std::move(baseUrl); }
    const QUrl &baseUrl() const { return m_baseUrl; }
    bool isConfigured() const;
    // Why the client cannot send (German, for the user); empty when it can.
    QString configurationProblem() const;

    // Never throws: every failure comes back as the result's error.
    QCoro::Task<SwissQrDecodeResult> decode(QString qrText) const;

private:
    QNetworkAccessManager &m_nam;
    std::shared_ptr<platform::KeyStore> m_keyStore;
    QUrl m_baseUrl;
    QString m_keyName;
};

// The result of one answer of the service (status and body) to the request
// `sent`, whose values a refusal's reason shown must not repeat.
SwissQrDecodeResult readSwissQrAnswer(int status, const QByteArray &body, const QNetworkRequest &sent);

// The explanation shown above the raw error, or empty when there is none.
QString friendlySwissQrError(const QString &error);

// A value of the answer as text: strings as they stand, numbers and other
// values as JSON writes them; empty when absent or null.
QString swissQrValueText(const Json &object, const char *key);

// A creditor's or debtor's address: name; street and number; postal code,
// city and country, one per line, empty lines left out.
QString swissQrAddressText(const Json &address);

} // namespace halvo_pluggable_ui
