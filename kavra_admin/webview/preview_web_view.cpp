#include "kavra_admin/webview/preview_web_view.h"
#include "kavra_admin/views/preview_web_view_loader.h"

#include "halvo_log/services/error_reporter.h"
#include "kavra_admin/models/preview_texts.h"
#include "kavra_admin/services/preview_host_client.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <openssl/x509.h>

#include <memory>


static void initPreviewResources()
{
    Q_INIT_RESOURCE(preview_web_view);
}

namespace kavra_admin {

namespace {

// What the page's `halvoOperatorFeedback.postMessage` reaches.
class FeedbackBridge final : public QObject
{
    Q_OBJECT
public:
    FeedbackBridge(PreviewWebView *view)
        : QObject(view)
        , m_view(view)
    {
    }

    Q_INVOKABLE void postMessage(const QJsonValue &message)
    {
        const QString args = QString::fromUtf8(QJsonDocument(QJsonArray{message}).toJson(QJsonDocument::Compact));
        // The page decides how much and how often it posts: the log takes a bounded part.
        if (const std::optional<QString> logged = m_logLimiter.admit(args, QDateTime::currentMSecsSinceEpoch())) {
            halvo_log::ErrorReporter::info(u"preview.long_press"_qs, u"fired"_qs,
                                           u"long-press inside preview webview"_qs,
                                           halvo_base::Json{{"hostname", m_view->hostname().toStdString()},
                                                            {"args", logged->toStdString()}});
        }
        emit m_view->bridgeMessage(args);
    }

private:
    PreviewWebView *m_view;
    PreviewBridgeLogLimiter m_logLimiter;
};

QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The page side of the bridge: calls made before the channel is up wait.
QString bridgeScript()
{
    return resourceText(u":/qtwebchannel/qwebchannel.js"_qs) + uR"JS(
(function () {
  var queue = [], target = null;
  window.halvoOperatorFeedback = {
    postMessage: function (message) {
      if (target) target.postMessage(message); else queue.push(message);
    }
  };
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) { setTimeout(connect, 10); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      target = channel.objects.halvoOperatorFeedback;
      queue.splice(0).forEach(function (message) { target.postMessage(message); });
    });
  }
  connect();
})();
)JS"_qs;
}

QString longPressScript()
{
    initPreviewResources();
    const QString source = resourceText(u":/kavra_admin/long-press.js"_qs);
    return u"try {\n"_qs + source + u"\n} catch (error) { console.error('long-press script failed', error); }"_qs;
}

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

X509Ptr toX509(const QSslCertificate &certificate)
{
    const QByteArray der = certificate.toDer();
    const auto *data = reinterpret_cast<const unsigned char *>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &data, der.size()), &X509_free);
}

// Whether `authority` signed `leaf`.
bool signedBy(const QSslCertificate &leaf, const QSslCertificate &authority)
{
    if (leaf.issuerInfo(QSslCertificate::CommonName) != authority.subjectInfo(QSslCertificate::CommonName))
        return false;
    X509Ptr child = toX509(leaf);
    X509Ptr parent = toX509(authority);
    if (!child || !parent)
        return false;
    EVP_PKEY *key = X509_get0_pubkey(parent.get());
    return key && X509_verify(child.get(), key) == 1;
}

} // namespace

PreviewWebView::PreviewWebView(QString hostname, QList<QSslCertificate> extraAuthorities, QWidget *parent)
    : QWebEngineView(parent)
    , m_hostname(std::move(hostname))
    , m_extraAuthorities(std::move(extraAuthorities))
{
    setObjectName(u"previewWebView"_qs);
    auto *page = new QWebEnginePage(this);
    setPage(page);
    connect(page, &QWebEnginePage::certificateError, this, &PreviewWebView::acceptOwnAuthority);

    QWebEngineScript bridge;
    bridge.setName(u"halvoOperatorFeedback"_qs);
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    bridge.setSourceCode(bridgeScript());
    page->scripts().insert(bridge);
    auto *channel = new QWebChannel(page);
    channel->registerObject(u"halvoOperatorFeedback"_qs, new FeedbackBridge(this));
    page->setWebChannel(channel, QWebEngineScript::MainWorld);

    const QString longPress = longPressScript();
    connect(page, &QWebEnginePage::loadFinished, this, [page, longPress](bool) {
        page->runJavaScript(longPress, QWebEngineScript::MainWorld);
    });

    QWebEngineHttpRequest first(PreviewHostClient::pageUrl(m_hostname));
    first.setHeader("X-Dev-Mode", "1");
    load(first);
}

void PreviewWebView::acceptOwnAuthority(const QWebEngineCertificateError &error)
{
    if (error.type() != QWebEngineCertificateError::CertificateAuthorityInvalid || m_extraAuthorities.isEmpty())
        return;
    const QList<QSslCertificate> chain = error.certificateChain();
    if (chain.isEmpty())
        return;
    for (const QSslCertificate &authority : m_extraAuthorities) {
        if (signedBy(chain.first(), authority)) {
            QWebEngineCertificateError accepted = error;
            accepted.acceptCertificate();
            return;
        }
    }
}

PreviewWebViewFactory previewWebViewFactory(std::shared_ptr<const PreviewHostClient> hosts)
{
    return [hosts](const QString &hostname, QWidget *parent) -> QWidget * {
        if (!previewWebViewsAvailable())
            return nullptr;
        return new PreviewWebView(hostname, hosts ? hosts->extraAuthorities() : QList<QSslCertificate>{}, parent);
    };
}

} // namespace kavra_admin

// The entry of the loadable web view module (see preview_web_view_loader.h).
extern "C" Q_DECL_EXPORT QWidget *halvo_create_preview_web_view(const QString &hostname, QWidget *parent)
{
    return new kavra_admin::PreviewWebView(hostname, {}, parent);
}

#include "preview_web_view.moc"
