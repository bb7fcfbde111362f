#include "halvo_ai_kavra_app/startup/installation_settings.h"

#include "halvo_base/net/service_address.h"
#include "platform/interfaces/key_store.h"
#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QStandardPaths>
#include <QUrl>

#include <array>

namespace halvo_ai_kavra_app {

namespace {

struct KeySlot
{
    const char *name;  // in the file's [keys] section
    const char *entry; // in the key store
    QString InstallationSettings::*field;
};

const KeySlot kKeySlots[] = {
    {"default_operator_key", InstallationSettings::kDefaultOperatorKeyEntry, &InstallationSettings::defaultOperatorKey},
    {"log_service_key", InstallationSettings::kLogServiceKeyEntry, &InstallationSettings::logServiceKey},
    {"feedback_service_key", InstallationSettings::kFeedbackServiceKeyEntry,
     &InstallationSettings::feedbackServiceKey},
    {"tts_key", InstallationSettings::kTtsKeyEntry, &InstallationSettings::ttsKey},
    {"gateway_admin_key", InstallationSettings::kGatewayAdminKeyEntry, &InstallationSettings::gatewayAdminKey},
    {"swiss_qr_decoder_key", InstallationSettings::kSwissQrDecoderKeyEntry, &InstallationSettings::swissQrDecoderKey},
};

struct AddressSlot
{
    const char *name;
    QString InstallationSettings::*field;
};

const AddressSlot kAddressSlots[] = {
    {"fleet_api", &InstallationSettings::fleetApiUrl},
    {"auth", &InstallationSettings::authUrl},
    {"log", &InstallationSettings::logUrl},
    {"feedback", &InstallationSettings::feedbackUrl},
    {"chat_test", &InstallationSettings::chatTestUrl},
    {"attention", &InstallationSettings::attentionUrl},
    {"install_site", &InstallationSettings::installSiteUrl},
    {"speech_to_text", &InstallationSettings::speechToTextUrl},
    {"language_model", &InstallationSettings::languageModelUrl},
    {"tts", &InstallationSettings::ttsUrl},
    {"gateway", &InstallationSettings::gatewayUrl},
    {"swiss_qr_decoder", &InstallationSettings::swissQrDecoderUrl},
    {"diagram_renderer", &InstallationSettings::diagramRendererUrl},
    {"gateway_console", &InstallationSettings::gatewayConsoleUrl},
    {"vault", &InstallationSettings::vaultUrl},
};

// One "key = value" line of the file, with the section it stands in.
struct IniLine
{
    QString text;
    QString section;
    QString key; // empty for headers, comments and blank lines
    QString value;
};

QList<IniLine> parseIni(const QString &content)
{
    QList<IniLine> lines;
    QString section;
    for (const QString &raw : content.split(u'\n')) {
        IniLine line{raw, section, {}, {}};
        const QString trimmed = raw.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            section = trimmed.mid(1, trimmed.size() - 2).trimmed().toLower();
            line.section = section;
        } else if (!trimmed.isEmpty() && !trimmed.startsWith(u';') && !trimmed.startsWith(u'#')) {
            const qsizetype eq = trimmed.indexOf(u'=');
            if (eq > 0) {
                line.key = trimmed.left(eq).trimmed().toLower();
                QString value = trimmed.mid(eq + 1).trimmed();
                if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
                    value = value.mid(1, value.size() - 2);
                line.value = value;
            }
        }
        lines.append(line);
    }
    return lines;
}

QString valueOf(const QList<IniLine> &lines, const QString &section, const QString &key)
{
    QString found;
    for (const IniLine &line : lines) {
        if (line.section == section && line.key == key)
            found = line.value;
    }
    return found;
}

bool isKeyLine(const IniLine &line)
{
    if (line.section != u"keys" || line.key.isEmpty())
        return false;
    for (const KeySlot &slot : kKeySlots) {
        if (line.key == QLatin1String(slot.name))
            return true;
    }
    return false;
}

// Writes the file again without its key lines, atomically, readable by the
// owner only.
bool rewriteWithoutKeys(const QString &path, const QList<IniLine> &lines)
{
    QStringList kept;
    for (const IniLine &line : lines) {
        if (!isKeyLine(line))
            kept.append(line.text);
    }
    return platform::writePrivateFile(path, kept.join(u'\n').toUtf8());
}

} // namespace

QString describeSecret(const QString &secret)
{
    return secret.isEmpty() ? u"absent"_qs : u"present (%1 characters)"_qs.arg(secret.size());
}

QString InstallationSettings::resolvePath(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--installation" && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (argument.startsWith(u"--installation="))
            return argument.mid(int(qstrlen("--installation=")));
    }
    const QString fromEnvironment = qEnvironmentVariable("HALVO_INSTALLATION");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath(u"installation.ini"_qs);
}

QCoro::Task<InstallationSettings> InstallationSettings::load(QString path, platform::KeyStore *keyStore)
{
    InstallationSettings settings;
    settings.path = path;

    QList<IniLine> lines;
    QFile file(path);
    const bool exists = QFileInfo::exists(path);
    if (!exists) {
        settings.notices << u"installation: no settings file at %1; the organisation's services are not configured"_qs.arg(path);
    } else {
        if (!file.open(QIODevice::ReadOnly))
            throw InstallationError(u"The installation settings file %1 cannot be read: %2"_qs.arg(path, file.errorString()).toStdString());
        lines = parseIni(QString::fromUtf8(file.readAll()));
        file.close();
        settings.notices << u"installation: settings from %1"_qs.arg(path);
    }

    for (const AddressSlot &slot : kAddressSlots)
        settings.*slot.field = valueOf(lines, u"services"_qs, QLatin1String(slot.name));
    settings.uploadAccountId = valueOf(lines, u"upload"_qs, u"account_id"_qs);
    settings.knowledgePackShareBaseUrl = valueOf(lines, u"knowledge_packs"_qs, u"share_base_url"_qs);
    settings.previewAuthorityFile = valueOf(lines, u"previews"_qs, u"extra_authorities"_qs);
    if (!settings.previewAuthorityFile.isEmpty()) {
        settings.previewAuthorities = QSslCertificate::fromPath(settings.previewAuthorityFile, QSsl::Pem,
                                                                QSslCertificate::PatternSyntax::FixedString);
        if (settings.previewAuthorities.isEmpty())
            settings.notices << u"installation: [previews] extra_authorities names %1, which holds no certificate; "
                                "preview hosts are checked against the system's authorities only"_qs
                                    .arg(settings.previewAuthorityFile);
    }
    settings.todoOperatorAccountId = valueOf(lines, u"todos"_qs, u"operator_account_id"_qs);
    settings.webCaptureStartUrl = valueOf(lines, u"web_capture"_qs, u"start_url"_qs);
    if (settings.webCaptureStartUrl.isEmpty())
        settings.webCaptureStartUrl = QString::fromLatin1(InstallationSettings::kDefaultWebCaptureStartUrl);
    // Passwords, tokens and keys go to these addresses: plain http only to
    // this computer, unless the installation says otherwise.
    settings.allowInsecureHttp =
        valueOf(lines, u"services"_qs, u"allow_insecure_http"_qs).compare(u"true"_qs, Qt::CaseInsensitive) == 0;
    if (!settings.allowInsecureHttp) {
        for (const AddressSlot &slot : kAddressSlots) {
            const QString &address = settings.*slot.field;
            if (!address.isEmpty() && !halvo_base::isSafeServiceAddress(address)) {
                throw InstallationError(
                    u"The installation settings file %1 gives [services] %2 = %3, which is not https: passwords, "
                    "tokens and keys would cross the network unencrypted. Use an https address, or set "
                    "allow_insecure_http = true under [services] to allow it."_qs
                        .arg(path, QLatin1String(slot.name), address)
                        .toStdString());
            }
        }
    }

    bool fileHasKeys = false;
    for (const KeySlot &slot : kKeySlots) {
        settings.*slot.field = valueOf(lines, u"keys"_qs, QLatin1String(slot.name));
        fileHasKeys = fileHasKeys || !(settings.*slot.field).isEmpty();
    }
    if (fileHasKeys && (file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))) {
        throw InstallationError(
            u"The installation settings file %1 carries keys and other users can read it. "
            "Make it private first (chmod 600 %1)."_qs.arg(path).toStdString());
    }

    // Keys of the file replace the stored ones; the others come from the store.
    bool kept = fileHasKeys;
    bool storeUnavailable = !keyStore;
    for (const KeySlot &slot : kKeySlots) {
        QString &value = settings.*slot.field;
        const QString entry = QLatin1String(slot.entry);
        if (!value.isEmpty()) {
            if (!keyStore) {
                kept = false;
                continue;
            }
            const platform::KeyStoreStatus status = co_await keyStore->write(entry, value);
            if (status != platform::KeyStoreStatus::Ok) {
                kept = false;
                storeUnavailable = storeUnavailable || status == platform::KeyStoreStatus::Unavailable;
            }
        } else if (keyStore) {
            const platform::KeyStoreRead read = co_await keyStore->read(entry);
            if (read.status == platform::KeyStoreStatus::Ok)
                value = read.value;
            else if (read.status == platform::KeyStoreStatus::Unavailable)
                storeUnavailable = true;
        }
    }

    if (fileHasKeys) {
        if (kept) {
            if (rewriteWithoutKeys(path, lines))
                settings.notices << u"installation: the keys of the file are kept in the key store now and were removed from the file"_qs;
            else
                settings.notices << u"installation: the keys are kept in the key store, but the file could not be rewritten without them"_qs;
        } else {
            settings.notices << (storeUnavailable
                                     ? u"installation: no key store is available; the keys of the file are used for this run only and are not kept"_qs
                                     : u"installation: the key store refused the keys; they are used for this run only and are not kept"_qs);
        }
    }

    for (const KeySlot &slot : kKeySlots)
        settings.notices << u"installation: %1 %2"_qs.arg(QLatin1String(slot.name), describeSecret(settings.*slot.field));
    if (settings.fleetApiUrl.isEmpty())
        settings.notices << u"installation: no fleet API address; the fleet and the coordinator are not configured"_qs;
    if (settings.authUrl.isEmpty())
        settings.notices << u"installation: no authentication service address; sign-in is not configured"_qs;
    if (settings.logUrl.isEmpty())
        settings.notices << u"installation: no central log address; the client logs nothing centrally"_qs;
    if (settings.gatewayUrl.isEmpty())
        settings.notices << u"installation: no gateway address; the gateway administration is not configured"_qs;
    co_return settings;
}

} // namespace halvo_ai_kavra_app
