#pragma once

#include <QByteArray>
#include <QImage>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

namespace halvo_ai_kavra_app {

// The embedded browser of the web-page capture: it presents itself with the
// capture's fixed (mobile) user agent, plays media without a user gesture
// and intercepts no loads. The web engine lives in the program's web view
// module; tests put a widget of their own in its place.
class CaptureWebView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void load(const QUrl &url) = 0;
    virtual void reload() = 0;
    virtual bool canGoBack() const = 0;
    virtual void goBack() = 0;
    // The visible page as PNG bytes; empty when none can be taken.
    virtual QCoro::Task<QByteArray> screenshotPng() = 0;

signals:
    // 0 to 100.
    void loadProgressed(int percent);
    void loadStopped(const QUrl &url);
    // The page's address changed within its history (links, pushState).
    void historyUpdated(const QUrl &url);
};

// Makes the web view opening `start`; null where none can be made here.
using CaptureWebViewFactory = std::function<CaptureWebView *(const QUrl &start, QWidget *parent)>;

// The factory of the program's web view module (`moduleName` beside the
// application library), loaded on first use; it makes none where the module
// is missing or web views cannot start in this process (as root with the
// engine's sandbox on).
CaptureWebViewFactory loadableCaptureWebViewFactory(const QString &moduleName);

// PNG bytes of an image, encoded on a worker thread; empty for a null image.
QCoro::Task<QByteArray> encodePngOffThread(QImage image);

} // namespace halvo_ai_kavra_app
