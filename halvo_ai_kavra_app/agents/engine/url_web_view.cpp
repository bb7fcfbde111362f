// A web page by its address, for the workspace's preview tab; part of the
// web view module (see document_module.h for how it is found).

#include <QUrl>
#include <QWebEngineView>

extern "C" Q_DECL_EXPORT QWidget *halvo_create_url_web_view(const QUrl &url, QWidget *parent)
{
    // Web pages only: a file or script address from a machine is not opened.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return nullptr;
    auto *view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("previewPageWebView"));
    view->load(url);
    return view;
}
