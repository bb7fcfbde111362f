/*
 * Fetches the bytes of one PDF through a loader coroutine, writes them to a private temporary file
 * and shows its pages in a stacked layout with a loading, an error and a page view. The
 * constructor builds the stack and starts the first load(); the retry button runs load() again.
 * load() drives everything else: it shows the loading view, awaits download and file write, then
 * hands over to showFile() or showError(). The outcome is kept in m_file, m_error and m_loading,
 * which are set before loadFinished goes out. A run whose ticket has turned false changes none of
 * them.
 */
#include "halvo_ai_kavra_app/agents/views/pdf_preview.h"
#include "platform/net/failure_words.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_ai_kavra_app/agents/models/screen_agent_rules.h"
#include "halvo_ai_kavra_app/agents/services/private_temp_files.h"
#include "halvo_ai_kavra_app/agents/views/document_module.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::MaterialIcon;

namespace {

// A load's own failure, told apart from what the loader throws.
struct PdfPreviewFailure : platform::WordedError
{
    // Its text is written for the user.
    explicit PdfPreviewFailure(const char *text)
        : WordedError(text, QString::fromUtf8(text))
    {
    }
};

} // namespace

PdfPreview::PdfPreview(QString path, Loader loader, std::shared_ptr<platform::Clipboard> clipboard, ViewHooks hooks,
                       QWidget *parent)
    : QWidget(parent)
    , m_path(std::move(path))
    , m_loader(std::move(loader))
    , m_clipboard(std::move(clipboard))
    , m_hooks(std::move(hooks))
{
    setObjectName(u"pdfPreview"_qs);
    m_stack = new QStackedLayout(this);
    const auto &scheme = halvo_pluggable_ui::shellScheme();

    m_loadingView = new QWidget(this);
    auto *loadingColumn = new QVBoxLayout(m_loadingView);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new halvo_pluggable_ui::ProgressRing(32, 3.0, m_loadingView), 0, Qt::AlignCenter);
    loadingColumn->addSpacing(12);
    auto *loadingText = new QLabel(u"PDF wird geladen …"_qs, m_loadingView);
    loadingText->setAlignment(Qt::AlignCenter);
    loadingColumn->addWidget(loadingText);
    loadingColumn->addStretch(1);
    m_stack->addWidget(m_loadingView);

    m_errorView = new QWidget(this);
    m_errorView->setObjectName(u"pdfPreviewError"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(m_errorView);
    auto *errorColumn = new QVBoxLayout(m_errorView);
    errorColumn->setContentsMargins(24, 24, 24, 24);
    errorColumn->setSpacing(0);
    errorColumn->addStretch(1);
    errorColumn->addWidget(halvo_pluggable_ui::makeShellIcon(MaterialIcon("picture_as_pdf"), scheme.error, 40,
                                                             m_errorView),
                           0, Qt::AlignCenter);
    errorColumn->addSpacing(8);
    auto *headline = new QLabel(u"PDF konnte nicht geladen werden."_qs, m_errorView);
    headline->setAlignment(Qt::AlignCenter);
    headline->setWordWrap(true);
    errorColumn->addWidget(headline);
    errorColumn->addSpacing(8);
    m_errorText = new QLabel(m_errorView);
    m_errorText->setObjectName(u"pdfPreviewErrorText"_qs);
    // Error words can contain characters that look like markup; a QLabel left on automatic
    // detection could render them as rich text.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = m_errorText->font();
    small.setPixelSize(12);
    m_errorText->setFont(small);
    QPalette palette = m_errorText->palette();
    palette.setColor(QPalette::WindowText, scheme.outline);
    m_errorText->setPalette(palette);
    errorColumn->addWidget(m_errorText);
    errorColumn->addSpacing(12);
    auto *retry = halvo_pluggable_ui::makeFilledButton(u"pdfPreviewRetry"_qs, MaterialIcon("refresh"),
                                                       u"Erneut versuchen"_qs, m_errorView);
    connect(retry, &QPushButton::clicked, this, [this] { load(); });
    errorColumn->addWidget(retry, 0, Qt::AlignCenter);
    errorColumn->addStretch(1);
    m_stack->addWidget(m_errorView);

    // The page view gets a holder of its own, so a reload can replace it without touching the
    // stack.
    m_fileHolder = new QWidget(this);
    auto *fileColumn = new QVBoxLayout(m_fileHolder);
    fileColumn->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_fileHolder);

    // Must stay last: a QCoro task runs at once up to its first suspension, and load() already
    // switches m_stack. Without a loader nothing suspends, so loadFinished goes out before the
    // constructor returns.
    load();
}

// Child widgets are deleted by the base destructor, which runs after this body, so the hook still
// receives a live view.
PdfPreview::~PdfPreview()
{
    // The view goes with this widget; the hook hears of it first.
    if (m_view && m_hooks.removed)
        m_hooks.removed(m_view);
}

void PdfPreview::dropView()
{
    if (!m_view)
        return;
    if (m_hooks.removed)
        m_hooks.removed(m_view);
    m_view->hide();
    // Deletion waits for the event loop, so the view is hidden now, and m_view is cleared by hand
    // because a QPointer resets itself only once the object is destroyed.
    m_view->deleteLater();
    m_view = nullptr;
}

void PdfPreview::showLoading()
{
    m_stack->setCurrentWidget(m_loadingView);
}

void PdfPreview::showError()
{
    m_errorText->setText(m_error.value_or(u"unbekannter Fehler"_qs));
    m_stack->setCurrentWidget(m_errorView);
}

// Needs m_file to be set. A failure is not thrown but left in m_error, where load() looks for it
// afterwards.
void PdfPreview::showFile()
{
    // The view of an earlier load lives until here, so a reload that fails before this point
    // leaves pageView() unchanged.
    dropView();
    QString why;
    QWidget *view = createPdfPageView(*m_file, m_fileHolder, &why);
    if (!view) {
        // The renderer's reason names the file and the library: the log's.
        halvo_log::ErrorReporter::warn(u"screen_agent.pdf_preview"_qs, u"pdf_view_failed"_qs, why);
        m_error = u"Das PDF lässt sich nicht anzeigen: Die Datei ist beschädigt oder kein PDF."_qs;
        showError();
        return;
    }
    m_view = view;
    m_fileHolder->layout()->addWidget(view);
    view->show();
    if (m_hooks.created)
        m_hooks.created(view);
    m_stack->setCurrentWidget(m_fileHolder);
}

QCoro::Task<void> PdfPreview::load()
{
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    m_loading = true;
    m_error.reset();
    showLoading();
    // These copies live in the coroutine frame, so the code between a suspension and the ticket
    // check reads no member. The loader copy also keeps a lambda's captures alive while its
    // download runs.
    const QString path = m_path;
    Loader loader = m_loader;
    try {
        QByteArray bytes;
        if (loader) {
            QCoro::Task<QByteArray> download = loader();
            bytes = co_await std::move(download);
        }
        // A missing loader ends here too, since bytes then stays empty. Throwing before the write
        // means no file is created for an empty document.
        if (bytes.isEmpty())
            throw PdfPreviewFailure("Leeres PDF (0 Bytes vom Server).");
        const QString name = pdfPreviewFileName(path);
        const QString written = co_await writePrivateTempFileAsync(name, bytes);
        // A run that no longer counts ends without a signal, so loadFinished does not follow each
        // call of load().
        if (!ticket)
            co_return;
        m_file = written;
        m_loading = false;
        // The module reads the file; a damaged one ends in the error view.
        showFile();
        // m_error was reset at the start, so a value here comes from showFile(). Such a failure is
        // logged twice: there with the renderer's reason, here with the path.
        if (m_error) {
            halvo_log::ErrorReporter::warn(u"screen_agent.pdf_preview"_qs, u"pdf_load_failed"_qs, *m_error,
                                           halvo_base::Json{{"path", path.toStdString()}});
        }
        emit loadFinished();
        co_return;
    } catch (...) {
        const auto error = halvo_log::CaughtError::fromExceptionPtr(std::current_exception());
        // Logged before the ticket check, so the failure of an outdated run still reaches the log.
        halvo_log::ErrorReporter::warn(u"screen_agent.pdf_preview"_qs, u"pdf_load_failed"_qs, error.text,
                                       halvo_base::Json{{"path", path.toStdString()}});
        if (!ticket)
            co_return;
        m_error = error.shownWords();
        m_loading = false;
        showError();
        emit loadFinished();
        // co_await is not allowed in a catch handler, so this task is started detached. It still
        // uses the widget after loadFinished, so a slot must not delete the widget directly.
        halvo_log::runDetached(halvo_log_views::logAndShowError(this, m_clipboard, u"PDF konnte nicht geladen werden."_qs,
                                                                error, u"screen_agent.pdf_preview"_qs));
    }
}

} // namespace halvo_ai_kavra_app
