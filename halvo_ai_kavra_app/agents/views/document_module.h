#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

class QWidget;

namespace halvo_ai_kavra_app {

// The document renderers live in a module of their own (QtPdf and libheif
// are large) that is loaded when the first PDF or HEIC picture is shown.
// Without the module each answers with its reason.
inline constexpr char kDocumentsModule[] = "libhalvo_documents.so";

// A view of the pages of the PDF file; null with `error` set when the file
// cannot be shown (no module, no readable PDF).
QWidget *createPdfPageView(const QString &filePath, QWidget *parent, QString *error);

// A web view of the page at an http or https address, from the web view
// module; null where web views cannot start here or the module is missing.
QWidget *createUrlWebView(const QUrl &url, QWidget *parent);

// The picture in `bytes`: any format Qt reads, and HEIC/HEIF through the
// module. A null image with `error` set when it cannot be decoded.
QImage decodeDocumentImage(const QByteArray &bytes, QString *error);

} // namespace halvo_ai_kavra_app
