#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace platform {
class KeyStore;
}

namespace halvo_ai_kavra_app {

// The installation settings file cannot be used: it carries keys and others
// may read it, or it cannot be read at all.
class InstallationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
};

// What the organisation supplies with the installation: the addresses of its
// services, the account of audio uploads and the service keys. Nothing here
// has a built-in value; an empty address means that service is not
// configured.
//
// The file is INI text:
//
//   [services]
//   fleet_api = https://...          auth = ...        log = ...
//   feedback = ...   chat_test = ...   attention = ...   install_site = ...
//   speech_to_text = ...   language_model = ...   tts = ...
//   gateway = ...                    (the access gateway's administration API)
//   swiss_qr_decoder = ...   diagram_renderer = ...
//   allow_insecure_http = true       (else an http:// address other than
//                                     this computer's is refused)
//   gateway_console = ...            (its web console, named by the pending-agents banner)
//   vault = ...                      (the default address of a new vault connection)
//   [previews]
//   extra_authorities = /path/ca.pem (certificate authorities, PEM, trusted
//                                     for the preview hosts besides the system's)
//   [upload]
//   account_id = <uuid>
//   [knowledge_packs]
//   share_base_url = https://...     (the site that serves shared packs)
//   [todos]
//   operator_account_id = <id>       (the account whose personal to-dos are "tarvek-olund")
//   [web_capture]
//   start_url = https://...          (the page the web-page capture opens first)
//   [keys]                           (first start only; moved to the key store)
//   default_operator_key = ...   log_service_key = ...   feedback_service_key = ...
//   tts_key = ...
//   gateway_admin_key = ...
//   swiss_qr_decoder_key = ...
struct InstallationSettings
{
    QString fleetApiUrl;
    QString feedbackUrl;
    QString chatTestUrl;
    QString attentionUrl;
    QString authUrl;
    QString logUrl;
    QString installSiteUrl;
    QString speechToTextUrl;
    QString languageModelUrl;
    // The text-to-speech service whose audio cache the chat-test screens show.
    QString ttsUrl;
    QString gatewayUrl;
    QString swissQrDecoderUrl;
    QString diagramRendererUrl;
    QString gatewayConsoleUrl;
    // [services] vault: the address a new vault connection starts with.
    QString vaultUrl;
    QString uploadAccountId;
    bool allowInsecureHttp = false;
    // [previews] extra_authorities: a PEM file of further authorities the
    // preview hosts' certificates may come from (an organisation's own).
    QString previewAuthorityFile;
    // The certificates of that file; none when it names none (a notice says so).
    QList<QSslCertificate> previewAuthorities;
    // [knowledge_packs] share_base_url: the site that serves shared packs.
    QString knowledgePackShareBaseUrl;
    // [todos] operator_account_id: the operator's account behind the
    // personal to-do routes.
    QString todoOperatorAccountId;
    // [web_capture] start_url: the page the web-page capture opens first;
    // kDefaultWebCaptureStartUrl when the file names none.
    QString webCaptureStartUrl;
    static constexpr const char *kDefaultWebCaptureStartUrl = "https://mastodon.social/explore";

    QString defaultOperatorKey;
    QString logServiceKey;
    QString feedbackServiceKey;
    QString ttsKey;
    QString gatewayAdminKey;
    // Kept in the key store under the entry the QR-bill decoder reads.
    QString swissQrDecoderKey;

    // The file the settings came from (it may not exist).
    QString path;
    // Lines for the console: where the settings came from, what is missing,
    // what happened to the keys. Keys appear only by presence and length.
    QStringList notices;

    // Reads the file and the key store as described above. Keys found in the
    // file go into the key store and the file is rewritten without them;
    // when the key store is unavailable (or refuses) they are used for this
    // run only and the file is left as it is. A missing file gives empty
    // addresses and the stored keys. Throws InstallationError for a file
    // with keys that others can read, one that exists but cannot be read, or
    // one with an http:// address of another computer (unless it allows them).
    static QCoro::Task<InstallationSettings> load(QString path, platform::KeyStore *keyStore);

    // The file named on the command line (`--installation FILE` or
    // `--installation=FILE`), else by HALVO_INSTALLATION, else
    // "installation.ini" in the application's configuration folder.
    static QString resolvePath(const QStringList &arguments);

    // Key-store entries of the keys.
    static constexpr const char *kDefaultOperatorKeyEntry = "installation_default_operator_key";
    static constexpr const char *kLogServiceKeyEntry = "installation_log_service_key";
    static constexpr const char *kFeedbackServiceKeyEntry = "installation_feedback_service_key";
    static constexpr const char *kTtsKeyEntry = "installation_tts_key";
    static constexpr const char *kGatewayAdminKeyEntry = "installation_gateway_admin_key";
    static constexpr const char *kSwissQrDecoderKeyEntry = "swiss_qr_decoder/api_key";
};

// "present (N characters)" or "absent": how a secret may be named in output.
QString describeSecret(const QString &secret);

} // namespace halvo_ai_kavra_app
