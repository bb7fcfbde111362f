#include "halvo_ai_kavra_app/settings/views/capture_web_view.h"

#include "kavra_admin/views/preview_web_view_loader.h"

#include <QBuffer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace halvo_ai_kavra_app {

namespace {

using CreateCaptureWebView = CaptureWebView *(*)(const QUrl &start, QWidget *parent);

} // namespace

CaptureWebViewFactory loadableCaptureWebViewFactory(const QString &moduleName)
{
    const auto entry =
        kavra_admin::lazyWebViewEntry(moduleName, "halvo_create_capture_web_view", QStringLiteral("web capture"));
    return [entry](const QUrl &start, QWidget *parent) -> CaptureWebView * {
        const auto create = reinterpret_cast<CreateCaptureWebView>(entry());
        return create ? create(start, parent) : nullptr;
    };
}

QCoro::Task<QByteArray> encodePngOffThread(QImage image)
{
    if (image.isNull())
        co_return QByteArray();
    // The worker's job and its future in named locals: a temporary inside
    // the co_await expression may be destroyed twice (GCC 12).
    const auto encode = [image = std::move(image)] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return QByteArray();
        return png;
    };
    QFuture<QByteArray> future = QtConcurrent::run(encode);
    co_return co_await future;
}

} // namespace halvo_ai_kavra_app
