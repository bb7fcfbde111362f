#pragma once

#include "halvo_base/time/clock.h"
#include "kavra_admin/models/preview_texts.h"

#include "halvo_base/json/json_reader.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QWidget;

namespace platform {
class Clipboard;
class UrlOpener;
} // namespace platform

namespace kavra_admin {

class KavraApiClient;
class PreviewHostClient;

// Makes the web view that shows a preview host's page ("https://<host>"):
// a new widget owned by `parent`.
using PreviewWebViewFactory = std::function<QWidget *(const QString &hostname, QWidget *parent)>;

// What the previews and preview-ports screens work with.
struct PreviewScreenServices
{
    std::shared_ptr<const KavraApiClient> client;
    std::shared_ptr<PreviewHostClient> hosts;
    std::shared_ptr<platform::UrlOpener> urlOpener;
    // For the details of error dialogs.
    std::shared_ptr<platform::Clipboard> clipboard;
    // The host name of a preview slot, "{slot}" standing for its number.
    QString hostPattern = defaultPreviewHostPattern();
    // Web views are a module of their own that the program links; without a
    // factory an HTML preview shows a notice with the address to open.
    PreviewWebViewFactory webView;
    const halvo_base::Clock *clock = &halvo_base::SystemClock::instance();
};

// The one way the previews screens end the process on a preview port: while
// an end of `port` on `machine` is underway, from either screen, another is
// refused in words and nothing is sent. Answers the service's reply.
QCoro::Task<halvo_base::Json> killPreviewPortOnce(const QWidget *context, std::shared_ptr<const KavraApiClient> client,
                                                  QString machine, int port);

} // namespace kavra_admin
