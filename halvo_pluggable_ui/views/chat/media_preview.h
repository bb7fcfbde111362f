#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace halvo_pluggable_ui {

class ChatImageLoader;

// Shows the image at `url` on a full-screen page over the window of
// `context`, fetched through the loader; completes when the page closes.
QCoro::Task<void> openMediaPreview(QWidget *context, ChatImageLoader *loader, QString url);

} // namespace halvo_pluggable_ui
