// The document renderers with their libraries (QtPdf, libheif): the program
// loads them as a module when the first PDF or HEIC picture is shown
// (document_module.cpp); tests and benchmarks link this object.

#include <QImage>
#include <QPdfDocument>
#include <QPdfView>
#include <QString>
#include <QWidget>

#include <libheif/heif.h>

#include <memory>

namespace {

QString pdfErrorText(QPdfDocument::Error error)
{
    switch (error) {
    case QPdfDocument::Error::None:
        return {};
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("PDF-Datei nicht gefunden.");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("Die Datei ist kein gültiges PDF.");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("Das PDF ist mit einem Passwort geschützt.");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("Die Verschlüsselung des PDFs wird nicht unterstützt.");
    case QPdfDocument::Error::DataNotYetAvailable:
    case QPdfDocument::Error::Unknown:
        break;
    }
    return QStringLiteral("Das PDF konnte nicht gelesen werden.");
}

struct HeifContextDeleter
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HeifHandleDeleter
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct HeifImageDeleter
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};

// A page view that owns its document: the document goes first, while the
// view can still take its last signals.
class OwningPdfView final : public QPdfView
{
public:
    OwningPdfView(std::unique_ptr<QPdfDocument> document, QWidget *parent)
        : QPdfView(parent)
        , m_document(std::move(document))
    {
        setDocument(m_document.get());
    }
    ~OwningPdfView() override
    {
        setDocument(nullptr);
        m_document.reset();
    }

private:
    std::unique_ptr<QPdfDocument> m_document;
};

} // namespace

// A view of all pages of the PDF file at `filePath`, fitted to its width, or
// null with `error` set when the file is no readable PDF (empty, damaged,
// locked).
extern "C" Q_DECL_EXPORT QWidget *halvo_create_pdf_view(const QString &filePath, QWidget *parent, QString *error)
{
    auto document = std::make_unique<QPdfDocument>();
    const QPdfDocument::Error status = document->load(filePath);
    if (status != QPdfDocument::Error::None || document->pageCount() <= 0) {
        if (error)
            *error = status == QPdfDocument::Error::None ? QStringLiteral("Das PDF hat keine Seiten.")
                                                        : pdfErrorText(status);
        return nullptr;
    }
    auto *view = new OwningPdfView(std::move(document), parent);
    view->setObjectName(QStringLiteral("pdfPageView"));
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    return view;
}

// The first page of the PDF file rendered at `width` pixels; a null image
// when the file is no readable PDF.
extern "C" Q_DECL_EXPORT QImage halvo_render_pdf_first_page(const QString &filePath, int width)
{
    QPdfDocument document;
    if (document.load(filePath) != QPdfDocument::Error::None || document.pageCount() <= 0)
        return {};
    const QSizeF points = document.pagePointSize(0);
    if (points.width() <= 0)
        return {};
    const QSize size(width, qRound(points.height() * width / points.width()));
    return document.render(0, size);
}

// The primary picture of a HEIC/HEIF file; false with `error` set when the
// bytes hold none that can be decoded.
extern "C" Q_DECL_EXPORT bool halvo_decode_heic(const QByteArray &bytes, QImage *image, QString *error)
{
    auto fail = [error](const heif_error &status) {
        if (error)
            *error = QString::fromUtf8(status.message ? status.message : "HEIC-Bild nicht lesbar");
        return false;
    };
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    if (!context)
        return fail({heif_error_Memory_allocation_error, heif_suberror_Unspecified, "kein Speicher"});
    heif_error status = heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                                  size_t(bytes.size()), nullptr);
    if (status.code != heif_error_Ok)
        return fail(status);
    heif_image_handle *rawHandle = nullptr;
    status = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    if (status.code != heif_error_Ok)
        return fail(status);
    std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);
    heif_image *rawImage = nullptr;
    status = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    if (status.code != heif_error_Ok)
        return fail(status);
    std::unique_ptr<heif_image, HeifImageDeleter> decoded(rawImage);
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    if (!pixels || width <= 0 || height <= 0)
        return fail({heif_error_Decoder_plugin_error, heif_suberror_Unspecified, "HEIC-Bild ohne Bildpunkte"});
    if (image)
        *image = QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy();
    return true;
}
