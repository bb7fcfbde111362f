#pragma once

#include "kavra_admin/views/preview_services.h"

#include <QList>
#include <QSslCertificate>
#include <QWebEngineView>

#include <memory>

class QWebEngineCertificateError;

namespace kavra_admin {

class PreviewHostClient;

// A preview host's page: loaded from "https://<host>" with "X-Dev-Mode: 1"
// on the first request; the page's main frame gets the object
// `halvoOperatorFeedback` whose postMessage reaches the operator client
// (logged as "preview.long_press"), and after every load the shipped
// long-press script. Certificates are checked by the engine against the
// system's authorities; one that fails only for an unknown authority is
// taken when it is signed by one of `extraAuthorities` (a test's own).
class PreviewWebView : public QWebEngineView
{
    Q_OBJECT
public:
    PreviewWebView(QString hostname, QList<QSslCertificate> extraAuthorities, QWidget *parent = nullptr);

    const QString &hostname() const { return m_hostname; }

signals:
    // One message of the page's bridge, as logged.
    void bridgeMessage(const QString &args);

private:
    void acceptOwnAuthority(const QWebEngineCertificateError &error);

    QString m_hostname;
    QList<QSslCertificate> m_extraAuthorities;
};

// The factory the previews screen uses for web pages; it makes none where
// web views cannot start (the preview then names its address).
PreviewWebViewFactory previewWebViewFactory(std::shared_ptr<const PreviewHostClient> hosts);

} // namespace kavra_admin
