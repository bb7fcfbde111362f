/*
 * Opens PDF pages, web pages and pictures through code that may sit in separately loaded
 * libraries. Each entry point is looked up on its first use and kept in a function-local static,
 * so later calls go straight to the function or fail again without a new lookup. Pictures are
 * sorted by their leading bytes: HEIF goes to the documents module, everything else to
 * QImageReader.
 */
#include "halvo_ai_kavra_app/agents/views/document_module.h"

#include "kavra_admin/views/preview_web_view_loader.h"
#include "platform/linux/module_loader.h"

#include <QBuffer>
#include <QImageReader>

// The renderers (document_engine.cpp): linked into tests and benchmarks,
// where these references find them; the program has them in its module.
extern "C" QWidget *halvo_create_pdf_view(const QString &filePath, QWidget *parent, QString *error)
    __attribute__((weak));
extern "C" bool halvo_decode_heic(const QByteArray &bytes, QImage *image, QString *error) __attribute__((weak));

namespace halvo_ai_kavra_app {
namespace {

using PdfViewFunction = QWidget *(*)(const QString &, QWidget *, QString *);
using HeicFunction = bool (*)(const QByteArray &, QImage *, QString *);

// A weak symbol that nothing defines has a null address, so `linked` is non-null only where the
// renderer is part of the binary, and it then wins over the module. `error` may be null.
template<typename F>
F resolveDocumentEntry(F linked, const char *symbol, QString *error)
{
    if (linked)
        return linked;
    QString why;
    auto found = reinterpret_cast<F>(platform::resolveModuleSymbol(QString::fromLatin1(kDocumentsModule), symbol, &why));
    if (!found && error)
        *error = u"Die Dokumentanzeige ist nicht verfügbar ("_qs + why + u")."_qs;
    return found;
}

// HEIF files carry "ftyp" at offset 4 with a HEIF brand.
bool looksLikeHeif(const QByteArray &bytes)
{
    // Twelve bytes hold a 4-byte box size, "ftyp" and the 4-byte major brand read below: a file
    // going on with "ftypheic" matches, while "ftypisom" is left to Qt's reader.
    if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp")
        return false;
    const QByteArray brand = bytes.mid(8, 4);
    for (const char *known : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"}) {
        if (brand == known)
            return true;
    }
    return false;
}

} // namespace

QWidget *createPdfPageView(const QString &filePath, QWidget *parent, QString *error)
{
    // Must stand before `create`, whose one-time initializer writes the reason into it. A failed
    // lookup is not repeated; every later call copies this same text.
    static QString moduleError;
    static const PdfViewFunction create =
        resolveDocumentEntry<PdfViewFunction>(halvo_create_pdf_view, "halvo_create_pdf_view", &moduleError);
    if (!create) {
        if (error)
            *error = moduleError;
        return nullptr;
    }
    return create(filePath, parent, error);
}

QWidget *createUrlWebView(const QUrl &url, QWidget *parent)
{
    using Create = QWidget *(*)(const QUrl &, QWidget *);
    static const auto entry =
        kavra_admin::lazyWebViewEntry(u"libhalvo_webview.so"_qs, "halvo_create_url_web_view", u"web pages"_qs);
    const auto create = reinterpret_cast<Create>(entry());
    return create ? create(url, parent) : nullptr;
}

QImage decodeDocumentImage(const QByteArray &bytes, QString *error)
{
    if (bytes.isEmpty()) {
        if (error)
            *error = u"Leeres Bild (0 Bytes)."_qs;
        return {};
    }
    if (looksLikeHeif(bytes)) {
        static QString moduleError;
        static const HeicFunction decode =
            resolveDocumentEntry<HeicFunction>(halvo_decode_heic, "halvo_decode_heic", &moduleError);
        if (!decode) {
            if (error)
                *error = moduleError;
            return {};
        }
        QImage image;
        if (!decode(bytes, &image, error))
            return {};
        return image;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture, so that a photo taken sideways comes out
    // upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = u"Bild nicht lesbar: "_qs + reader.errorString();
    return image;
}

} // namespace halvo_ai_kavra_app
