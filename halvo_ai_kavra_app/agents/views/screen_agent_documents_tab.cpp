/*
 * Lists the documents pinned to a chat session and shows a chosen one as PDF, picture or Markdown,
 * with copy, save, share and reading aloud. A list load fills the documents, the rows are built
 * from them, and a click on a row opens its document in a viewer page that replaces the list. The
 * open document, its text, its read error and the reading flag are shared state: they are set
 * first, then the viewer is drawn from them. Loads are coroutines that check a ticket after
 * waiting, so a result that has been overtaken is dropped.
 */
#include "halvo_ai_kavra_app/agents/views/screen_agent_documents_tab.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "platform/net/failure_words.h"

#include "halvo_ai_kavra_app/agents/views/document_module.h"
#include "halvo_ai_kavra_app/agents/views/screen_agent_tabs.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_ai_kavra_app/preferences/state/current_document_view_notifier.h"
#include "halvo_ai_kavra_app/preferences/views/document_view_binding.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/views/inline_error_view.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/documents/document_tts_controller.h"
#include "halvo_pluggable_ui/views/documents/markdown_with_toc.h"
#include "halvo_pluggable_ui/views/documents/tts_control_strip.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"
#include "halvo_pluggable_ui/views/kit/zoomable_image.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/interfaces/clipboard.h"
#include "platform/interfaces/file_dialogs.h"
#include "platform/interfaces/share.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>
#include <QMouseEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;

namespace {

constexpr std::chrono::milliseconds kDocumentMessageTime{2000};

// A failure of the documents tab's own making: its words, written for the
// user here, are its text as well.
struct DocumentActionFailure : platform::WordedError
{
    // The words contain umlauts, as in "verfügbar", so they must be turned into a QString as
    // UTF-8; reading them as Latin-1 would garble the text the user sees.
    explicit DocumentActionFailure(const char *words)
        : WordedError(words, QString::fromUtf8(words))
    {
    }
};

// A picture that cannot be shown; what the decoder said is its detail.
platform::WordedError undecodedPicture(const QString &why)
{
    return platform::WordedError(
        why.toStdString(),
        {u"Das Bild lässt sich nicht anzeigen: Sein Format wird nicht unterstützt, oder es ist beschädigt."_qs,
         u"The picture cannot be shown: its format is not supported, or it is damaged."_qs});
}

// The kind's name in a row's object name.
QString kindName(PinnedDocumentKind kind)
{
    // Markdown leaves the switch and shares the return at the end, so a value without a case of
    // its own counts as markdown too. A new kind needs its case here, in kindCopyTooltip() and in
    // documentBytes().
    switch (kind) {
    case PinnedDocumentKind::pdf:
        return u"pdf"_qs;
    case PinnedDocumentKind::image:
        return u"image"_qs;
    case PinnedDocumentKind::markdown:
        break;
    }
    return u"markdown"_qs;
}

QString kindCopyTooltip(PinnedDocumentKind kind)
{
    switch (kind) {
    case PinnedDocumentKind::pdf:
        return u"PDF-Link kopieren"_qs;
    case PinnedDocumentKind::image:
        return u"Bild-Link kopieren"_qs;
    case PinnedDocumentKind::markdown:
        break;
    }
    return u"Markdown kopieren"_qs;
}


// Gives open() a finished task to await where no document view is set, so that it can start and
// await the opening in the same way in both cases.
QCoro::Task<void> noDocumentViewToOpen()
{
    co_return;
}

} // namespace

void showDocumentNotice(QWidget *parent, const QString &objectName, const QString &title, const QString &text)
{
    // The dialog is shown with open(), which returns at once, so the caller goes on while it is
    // still up. Nobody keeps a pointer to it: WA_DeleteOnClose frees it once OK or the window's
    // close button ends it.
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    auto *heading = new QLabel(title, dialog);
    QFont font = heading->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    column->addWidget(heading);
    auto *body = new halvo_pluggable_ui::PlainLabel(text, dialog);
    body->setObjectName(u"noticeBody"_qs);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(body);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *ok = buttons->addButton(u"OK"_qs, QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"noticeOk"_qs);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(buttons);
    dialog->setMinimumWidth(360);
    dialog->open();
}

// Image view

SessionImageView::SessionImageView(const KavraApiService *api, QString path,
                                   std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent)
    : QWidget(parent)
    , m_api(api)
    , m_path(std::move(path))
    , m_clipboard(std::move(clipboard))
{
    // Three layers lie in one stack: the ring at index 0, the picture, and a holder for the error.
    // load() picks a layer; the ring has to be added first, because load() reaches it by its index
    // and not by a pointer.
    setObjectName(u"sessionImageView"_qs);
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(makeCenteredRing(this));
    m_picture = new QLabel(this);
    m_picture->setObjectName(u"sessionImage"_qs);
    m_picture->setAlignment(Qt::AlignCenter);
    // A label holding a pixmap otherwise asks for at least the pixmap's size. The explicit minimum
    // lets the view shrink again after a large picture was fitted, and the resize then scales it
    // down.
    m_picture->setMinimumSize(1, 1);
    m_picture->setCursor(Qt::PointingHandCursor);
    m_stack->addWidget(m_picture);
    m_errorHolder = new QWidget(this);
    auto *errorColumn = new QVBoxLayout(m_errorHolder);
    errorColumn->setContentsMargins(16, 16, 16, 16);
    m_stack->addWidget(m_errorHolder);
    // Runs up to its first wait inside the constructor. Where there is no m_api it even ends here,
    // before a caller could connect to loadFinished; open() of the tab is still noticed then,
    // since its setBody() emits viewerChanged afterwards.
    load();
}

QCoro::Task<void> SessionImageView::load()
{
    QPointer<SessionImageView> self(this);
    // Each start makes a new ticket, and the ticket is asked after every co_await before a member
    // is touched. A run whose ticket no longer holds leaves without emitting loadFinished, so
    // listeners hear from the run that counts.
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    m_stack->setCurrentIndex(0);
    m_failed = false;
    // A copy for the coroutine's own frame: the download and the error details below use the same
    // path without reading the member again after a wait.
    const QString path = m_path;
    try {
        if (!m_api)
            throw DocumentActionFailure("Kein Zugang zum Koordinator eingerichtet.");
        const QByteArray bytes = co_await m_api->downloadChatSessionFile(path);
        if (!ticket)
            co_return;
        // Large photos decode for a while: off the UI thread.
        QFuture<std::pair<QImage, QString>> decoding = QtConcurrent::run([bytes] {
            QString why;
            QImage image = decodeDocumentImage(bytes, &why);
            return std::pair<QImage, QString>(std::move(image), why);
        });
        // Waits without blocking the UI thread. The worker got its own copy of the bytes and
        // returns the image together with the decoder's words, so the two threads share no member
        // of this view. A null image means that decoding failed, and those words become the
        // error's detail.
        std::pair<QImage, QString> decoded = co_await decoding;
        if (!ticket)
            co_return;
        if (decoded.first.isNull())
            throw undecodedPicture(decoded.second);
        m_image = std::move(decoded.first);
        m_stack->setCurrentWidget(m_picture);
        fit();
    } catch (...) {
        const auto error = halvo_log::CaughtError::fromExceptionPtr(std::current_exception());
        if (!ticket)
            co_return;
        m_failed = true;
        // Clears the error of an earlier try, so that repeated failures do not pile up in the
        // holder. The old view goes by deleteLater() because its retry may still be running:
        // without m_api, load() gets from the click to this loop without a single wait. The layout
        // item is no widget and belongs to the caller after takeAt(), hence the delete.
        while (QLayoutItem *item = m_errorHolder->layout()->takeAt(0)) {
            if (QWidget *old = item->widget())
                old->deleteLater();
            delete item;
        }
        halvo_log_views::InlineErrorView::Inputs inputs;
        inputs.message = u"Bild konnte nicht geladen werden."_qs;
        inputs.error = error;
        inputs.tag = u"screen_agent.image_view"_qs;
        inputs.extra = Json{{"path", path.toStdString()}};
        inputs.onRetry = [self] {
            if (self)
                self->load();
        };
        m_errorHolder->layout()->addWidget(
            new halvo_log_views::InlineErrorView(std::move(inputs), m_clipboard, m_errorHolder));
        m_stack->setCurrentWidget(m_errorHolder);
    }
    emit loadFinished();
}

void SessionImageView::fit()
{
    // Called on each resize, also while the picture is still loading or after it failed; there is
    // nothing to scale then.
    if (m_image.isNull())
        return;
    // The room is the view's size capped by the picture's, so a small picture is not blown up. A
    // 1000x200 picture in an 800x600 view gets a room of 800x200 and, keeping its 5:1 shape, is
    // drawn at 800x160. The lower bound of 1x1 keeps the target from being empty before the first
    // layout. Scaling starts from m_image each time, not from the pixmap on show, so repeated
    // resizing costs no sharpness.
    const QSize room = size().boundedTo(m_image.size()).expandedTo(QSize(1, 1));
    m_picture->setPixmap(QPixmap::fromImage(m_image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void SessionImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fit();
}

HALVO_PAGE_WAY({"sessionImagePage", "screen-agent", "screenAgentTabs#3 / pinnedDocumentRow:image / sessionImage", false, "pinned documents listed"});
void SessionImageView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Without a picture there is nothing to enlarge, so clicks on the ring or the error layer open
    // no page.
    if (m_image.isNull() || event->button() != Qt::LeftButton)
        return;
    // Full size, zoomable, as a page over the application.
    auto *page = new QWidget;
    page->setObjectName(u"sessionImagePage"_qs);
    halvo_pluggable_ui::setUpPage(page, lastPathSegment(m_path));
    page->layout()->addWidget(new halvo_pluggable_ui::ZoomableImage(m_image, {}, page));
    halvo_pluggable_ui::pushPage(this, page);
}

// Documents tab

ScreenAgentDocumentsTab::ScreenAgentDocumentsTab(DocumentsTabServices services, QString machine, QString sessionKey,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_machine(std::move(machine))
    , m_sessionKey(std::move(sessionKey))
{
    setObjectName(u"screenAgentDocumentsTab"_qs);
    // Made before the widgets, because the TtsControlStrip further down takes a reference to it.
    m_tts = std::make_unique<halvo_pluggable_ui::DocumentTtsController>(m_services.textToSpeech);
    m_pages = new QStackedLayout(this);
    const auto &scheme = halvo_pluggable_ui::shellScheme();

    // The list: knowledge packs, then the pinned documents.
    m_listPage = new QWidget(this);
    auto *listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    if (m_services.knowledgePacks) {
        // Both the factory and the widget it returns are optional; without them the list starts
        // with the pinned documents.
        if (QWidget *packs = m_services.knowledgePacks(m_services.clipboard, m_services.share, m_machine, m_listPage))
            listColumn->addWidget(packs);
    }
    m_list = new halvo_pluggable_ui::RowList(u"pinnedDocumentRows"_qs, m_listPage);
    m_list->setObjectName(u"pinnedDocumentList"_qs);
    QPointer<ScreenAgentDocumentsTab> self(this);
    // The callback belongs to the list's pull handling, so it holds the tab by a QPointer and does
    // nothing once the tab is gone.
    halvo_pluggable_ui::PullToRefresh::install(m_list, [self] {
        if (self)
            self->loadList();
    });
    auto *empty = makeCenteredNotice(u"documentsEmpty"_qs, MaterialIcon("description"), 48,
                                     u"Noch keine Dokumente in dieser Session gepinnt."_qs,
                                     u"Der Agent kann Concepts, Decisions, Todos etc. hier ablegen — sag ihm worum es geht."_qs,
                                     m_listPage);
    // Chooses between loading, error, the empty notice and the rows. loadList() and showRows()
    // switch it; the rows themselves are put into m_list.
    m_listFrame = new TabLoadFrame(empty, m_list, m_services.clipboard, m_listPage);
    listColumn->addWidget(m_listFrame, 1);
    m_pages->addWidget(m_listPage);

    // The viewer.
    m_viewerPage = new QWidget(this);
    m_viewerPage->setObjectName(u"documentViewer"_qs);
    auto *viewerColumn = new QVBoxLayout(m_viewerPage);
    viewerColumn->setContentsMargins(0, 0, 0, 0);
    viewerColumn->setSpacing(0);
    auto *header = new QWidget(m_viewerPage);
    header->setObjectName(u"documentHeader"_qs);
    // A plain QWidget does not paint its palette's Window colour by itself; without this the
    // header colour set below would not show.
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, scheme.surfaceContainerHighest);
    header->setPalette(headerPalette);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(4, 4, 4, 4);
    headerRow->setSpacing(0);
    auto makeButton = [header](const char *name, MaterialIcon icon, const QString &tooltip) {
        auto *button = halvo_pluggable_ui::makeIconButton(QString::fromLatin1(name), icon, tooltip, QColor(), 24, header);
        halvo_pluggable_ui::styleShellIconButton(button);
        return button;
    };
    QToolButton *back = makeButton("documentBack", MaterialIcon("arrow_back"), u"Zurück zur Dokumentliste"_qs);
    connect(back, &QToolButton::clicked, this, &ScreenAgentDocumentsTab::closeDocument);
    headerRow->addWidget(back);
    m_title = new QLabel(header);
    m_title->setObjectName(u"documentTitle"_qs);
    m_title->setTextFormat(Qt::PlainText);
    // With the width ignored, a long title cannot force the header, and with it the whole tab, to
    // be wider. The label takes what the buttons leave over through its stretch of 1.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    headerRow->addWidget(m_title, 1);
    m_readAloud = makeButton("documentReadAloud", MaterialIcon("record_voice_over"), u"Vorlesen"_qs);
    // m_markdown is set only after a text was read, so the click does nothing while a document
    // loads, after a failed read, or for a PDF or picture.
    connect(m_readAloud, &QToolButton::clicked, this, [this] {
        if (m_markdown && !m_markdown->isEmpty())
            m_tts->start(*m_markdown);
    });
    headerRow->addWidget(m_readAloud);
    m_copy = makeButton("documentCopy", MaterialIcon("content_copy"), u"Markdown kopieren"_qs);
    connect(m_copy, &QToolButton::clicked, this, &ScreenAgentDocumentsTab::copy);
    headerRow->addWidget(m_copy);
    m_save = makeButton("documentSaveAs", MaterialIcon("save"), u"Speichern unter …"_qs);
    connect(m_save, &QToolButton::clicked, this, [this] { halvo_log::runDetached(saveAs()); });
    headerRow->addWidget(m_save);
    m_share = makeButton("documentShare", MaterialIcon("share"), u"Dokument teilen"_qs);
    connect(m_share, &QToolButton::clicked, this, [this] { halvo_log::runDetached(share()); });
    headerRow->addWidget(m_share);
    viewerColumn->addWidget(header);
    viewerColumn->addWidget(makeRowDivider(m_viewerPage));
    viewerColumn->addWidget(new halvo_pluggable_ui::TtsControlStrip(*m_tts, m_viewerPage));
    auto *bodyHolder = new QWidget(m_viewerPage);
    m_bodyColumn = new QVBoxLayout(bodyHolder);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    viewerColumn->addWidget(bodyHolder, 1);
    m_pages->addWidget(m_viewerPage);

    // The list is in front before its load starts, so loading or an error is seen at once. This
    // first load also sets m_listedFor, which keeps the first showEvent() from loading the same
    // session a second time.
    m_pages->setCurrentWidget(m_listPage);
    loadList();
}

ScreenAgentDocumentsTab::~ScreenAgentDocumentsTab()
{
    // Speech must not go on after the tab that controls it has gone.
    m_tts->stop();
}

void ScreenAgentDocumentsTab::setSessionKey(const QString &sessionKey)
{
    // A hidden tab only notes the key and loads nothing; showEvent() catches up later. Going from
    // session A to B and back to A while hidden therefore causes no request at all.
    m_sessionKey = sessionKey;
    if (isVisible())
        showSessionAnew();
}

void ScreenAgentDocumentsTab::showSessionAnew()
{
    // m_listedFor is the session of the last load that was started, not of the last that
    // succeeded. So a second call during a load does not start it again, and after a failure the
    // list is fetched anew by a retry or a pull, not by showing the tab again.
    if (m_sessionKey == m_listedFor)
        return;
    if (m_open)
        closeDocument();
    // The old session's rows go before the new load starts, so they cannot be clicked under the
    // new session. The loading state is asked for here because loadList() leaves shown content
    // standing, which is right for a pull but not for a change of session.
    m_documents.clear();
    m_list->clear();
    m_rows.clear();
    m_listFrame->showLoading();
    loadList();
}

void ScreenAgentDocumentsTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // After the chat has come to the session of what is shown now.
    QTimer::singleShot(0, this, [this] {
        // The tab may have been hidden again before the event loop came round to this call. The
        // timer has the tab as its context, so the call is dropped if the tab is destroyed first.
        if (isVisible())
            showSessionAnew();
    });
}

bool ScreenAgentDocumentsTab::isViewerShown() const
{
    return m_pages->currentWidget() == m_viewerPage;
}

QCoro::Task<void> ScreenAgentDocumentsTab::loadList()
{
    QPointer<ScreenAgentDocumentsTab> self(this);
    const halvo_pluggable_ui::LoadTicket ticket = m_listLoads.start(this);
    // A refresh of rows already on show keeps them visible until the new ones arrive; after an
    // error or the empty notice the loading state comes back.
    if (!m_listFrame->isContentShown())
        m_listFrame->showLoading();
    // Noted before the first wait, together with the topic made from the same key. If the key
    // changes while the request runs, the two differ and showSessionAnew() starts a new load.
    m_listedFor = m_sessionKey;
    const QString topic = ChatHistoryService::topicFor(m_sessionKey);
    try {
        // The local copy keeps the client alive for the length of the request, even if the tab and
        // its services go away meanwhile.
        std::shared_ptr<const kavra_admin::KavraApiClient> client = m_services.client;
        if (!client)
            throw DocumentActionFailure("Kein Zugang zum Koordinator eingerichtet.");
        const QList<Json> documents = co_await client->listChatSessionPinned(topic);
        if (!ticket)
            co_return;
        m_documents.clear();
        for (const auto &document : documents)
            m_documents.append(PinnedDocument::fromJson(document));
    } catch (...) {
        const auto error = halvo_log::CaughtError::fromExceptionPtr(std::current_exception());
        if (!ticket)
            co_return;
        // m_documents and the rows are left as they are when the request fails; the frame shows
        // the error in their place. listLoaded is emitted on failure too, so it tells that a load
        // ended, not that it succeeded. A load that was overtaken emits nothing.
        m_listFrame->showError(u"Pinned-Documents konnten nicht geladen werden."_qs, error,
                               u"screen_agent.documents_load"_qs, [self] {
                                   if (self)
                                       self->loadList();
                               });
        emit listLoaded();
        co_return;
    }
    showRows();
    emit listLoaded();
}

void ScreenAgentDocumentsTab::showRows()
{
    m_list->clear();
    // Holds the tiles alone, without the dividers: three documents make five rows in m_list but
    // three entries here, so an index in m_rows matches the one in m_documents.
    m_rows.clear();
    if (m_documents.isEmpty()) {
        m_listFrame->showEmpty();
        return;
    }
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    for (qsizetype i = 0; i < m_documents.size(); ++i) {
        const PinnedDocument &document = m_documents.at(i);
        if (i > 0)
            m_list->addRow(makeRowDivider(m_list->rows()));
        auto *tile = new halvo_pluggable_ui::ListTile(m_list->rows());
        // Named by its kind, so that a way to a picture or a text names its row.
        tile->setObjectName(u"pinnedDocumentRow:"_qs + kindName(document.kind()));
        const MaterialIcon icon = document.kind() == PinnedDocumentKind::pdf     ? MaterialIcon("picture_as_pdf")
                                  : document.kind() == PinnedDocumentKind::image ? MaterialIcon("image")
                                                                                 : MaterialIcon("article");
        tile->setLeading(halvo_pluggable_ui::makeShellIcon(icon, scheme.onSurfaceVariant, 24, tile));
        tile->setTitle(document.title, font());
        QFont small = font();
        small.setPixelSize(12);
        // Shortened in the middle, so that the start of the path and the file name at its end both
        // stay readable; the tooltip keeps the whole path.
        tile->setSubtitle(halvo_pluggable_ui::elideLine(document.path, tile->fontMetrics(), 640, Qt::ElideMiddle), small, scheme.outline);
        halvo_pluggable_ui::setPlainToolTip(tile, document.path);
        tile->addTrailing(halvo_pluggable_ui::makeShellIcon(MaterialIcon("open_in_full"), scheme.outline, 18, tile));
        tile->setAccessibleName(document.title);
        // The lambda copies the document. A reload replaces m_documents, and a reference into it
        // would dangle by the time of the click.
        connect(tile, &halvo_pluggable_ui::ListTile::clicked, this,
                [this, document] { halvo_log::runDetached(open(document)); });
        m_list->addRow(tile);
        m_rows.append(tile);
    }
    m_listFrame->showContent();
}

void ScreenAgentDocumentsTab::setBody(QWidget *body)
{
    if (m_body) {
        // Deletion waits for the event loop, so the old body is hidden first; otherwise it would
        // share the column with the new one for a moment. It cannot be deleted directly, because
        // the call may come from the old body itself, as when the retry in its error view opens
        // the document again.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    if (body) {
        m_bodyColumn->addWidget(body, 1);
        body->show();
    }
    emit viewerChanged();
}

void ScreenAgentDocumentsTab::showViewer()
{
    if (!m_open)
        return;
    const PinnedDocumentKind kind = m_open->kind();
    m_title->setText(m_open->title);
    m_copy->setToolTip(kindCopyTooltip(kind));
    m_copy->setAccessibleName(kindCopyTooltip(kind));
    // open() calls this once before the text is read and once after. The first time m_markdown is
    // unset and the button stays hidden; the second time it appears if the text has any content.
    m_readAloud->setVisible(kind == PinnedDocumentKind::markdown && m_markdown && !m_markdown->isEmpty());
    m_pages->setCurrentWidget(m_viewerPage);
}

void ScreenAgentDocumentsTab::showMarkdownBody()
{
    // The order of the checks matters: reading comes first, then the error, then the text.
    // Precondition is an open document, since the error branch dereferences m_open. A document
    // that was read but is empty gets an empty Markdown view, not an error.
    if (m_readingMarkdown) {
        setBody(makeCenteredRing(this));
        return;
    }
    if (m_readError) {
        halvo_log_views::InlineErrorView::Inputs inputs;
        inputs.message = u"Dokument konnte nicht geladen werden."_qs;
        inputs.error = *m_readError;
        inputs.tag = u"screen_agent.documents_read"_qs;
        QPointer<ScreenAgentDocumentsTab> self(this);
        // Copied for the retry, because m_open may be empty or hold another document by the time
        // it is pressed.
        const PinnedDocument document = *m_open;
        inputs.onRetry = [self, document] {
            if (self)
                halvo_log::runDetached(self->open(document));
        };
        auto *holder = new QWidget(this);
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(new halvo_log_views::InlineErrorView(std::move(inputs), m_services.clipboard, holder));
        setBody(holder);
        return;
    }
    halvo_pluggable_ui::MarkdownWithTocOptions options;
    options.contentInsets = QMargins(16, 16, 16, 96);
    options.blocks = m_services.blocks;
    auto *view = new halvo_pluggable_ui::MarkdownWithToc(m_markdown.value_or(QString()), options, this);
    view->setObjectName(u"documentMarkdown"_qs);
    if (m_services.documentView)
        bindDocumentView(view, *m_services.documentView, m_services.blocks);
    setBody(view);
}

QCoro::Task<void> ScreenAgentDocumentsTab::open(PinnedDocument document)
{
    // The document is taken by value, as a coroutine's reference parameter could outlive what it
    // refers to. Without a path there is nothing to fetch, and the view stays as it was.
    if (document.path.isEmpty())
        co_return;
    // Overtakes any earlier open that is still waiting. All state of the previous document is then
    // reset before the first wait, so the viewer never pairs the new title with the old text.
    const halvo_pluggable_ui::LoadTicket ticket = m_openLoads.start(this);
    m_tts->stop();
    m_open = document;
    m_markdown.reset();
    m_readError.reset();
    const PinnedDocumentKind kind = document.kind();
    m_readingMarkdown = kind == PinnedDocumentKind::markdown;
    showViewer();
    if (kind == PinnedDocumentKind::pdf) {
        const KavraApiService *api = m_services.api;
        const QString path = document.path;
        // Holds the service and the path but not the tab. The captures live in the lambda object
        // and not in the coroutine's frame, so the loader has to stay alive while a task it made
        // is running.
        PdfPreview::Loader loader = [api, path]() -> QCoro::Task<QByteArray> {
            if (!api)
                throw DocumentActionFailure("Kein Zugang zum Koordinator eingerichtet.");
            co_return co_await api->downloadChatSessionPdf(path);
        };
        auto *preview = new PdfPreview(path, std::move(loader), m_services.clipboard, m_services.pdfViewHooks, this);
        connect(preview, &PdfPreview::loadFinished, this, &ScreenAgentDocumentsTab::viewerChanged);
        setBody(preview);
        co_return;
    }
    if (kind == PinnedDocumentKind::image) {
        auto *image = new SessionImageView(m_services.api, document.path, m_services.clipboard, this);
        connect(image, &SessionImageView::loadFinished, this, &ScreenAgentDocumentsTab::viewerChanged);
        setBody(image);
        co_return;
    }
    showMarkdownBody();
    // The document becomes the workspace's open one while its text loads.
    QCoro::Task<void> opening = m_services.documentView ? m_services.documentView->open(document.path, document.title)
                                                        : noDocumentViewToOpen();
    std::optional<QString> text;
    std::optional<halvo_log::CaughtError> failure;
    try {
        std::shared_ptr<const kavra_admin::KavraApiClient> client = m_services.client;
        if (!client)
            throw DocumentActionFailure("Kein Zugang zum Koordinator eingerichtet.");
        text = co_await client->readChatSessionPinned(document.path);
    } catch (...) {
        // Kept in a variable, since C++ allows no co_await inside a handler and the opening still
        // has to be awaited after a failed read.
        failure = halvo_log::CaughtError::fromExceptionPtr(std::current_exception());
    }
    co_await std::move(opening);
    // A later document, or the way back to the list, wins.
    if (!ticket || !m_open || m_open->path != document.path)
        co_return;
    // The flag must fall before showMarkdownBody(), which would otherwise show the ring again.
    // After a failed read the text stays unset and the error set, and the body becomes the error
    // with its retry.
    m_readingMarkdown = false;
    m_markdown = text;
    m_readError = failure;
    showViewer();
    showMarkdownBody();
}

void ScreenAgentDocumentsTab::closeDocument()
{
    m_tts->stop();
    // Cancelled before the state is reset, so that an open still waiting for its text gives up
    // instead of filling the state again.
    m_openLoads.cancel();
    if (m_services.documentView)
        m_services.documentView->close();
    m_open.reset();
    m_markdown.reset();
    m_readError.reset();
    m_readingMarkdown = false;
    // Emits viewerChanged after the open document was forgotten but before the list page is in
    // front; a directly connected slot that asks isViewerShown() at this point still gets true.
    setBody(nullptr);
    m_title->clear();
    m_pages->setCurrentWidget(m_listPage);
}

void ScreenAgentDocumentsTab::copy()
{
    if (!m_open)
        return;
    const PinnedDocumentKind kind = m_open->kind();
    QString text;
    if (kind == PinnedDocumentKind::pdf)
        text = m_services.api ? m_services.api->chatSessionPdfUrl(m_open->path) : QString();
    else if (kind == PinnedDocumentKind::image)
        text = m_services.api ? m_services.api->chatSessionFileUrl(m_open->path) : QString();
    else
        text = m_markdown.value_or(QString());
    // Covers a Markdown text not yet read, an empty one, and a link that cannot be made without
    // the service. Nothing is copied then and no message claims otherwise.
    if (text.isEmpty() || !m_services.clipboard)
        return;
    m_services.clipboard->setText(text);
    const QString done = kind == PinnedDocumentKind::pdf     ? u"PDF-Link kopiert"_qs
                         : kind == PinnedDocumentKind::image ? u"Bild-Link kopiert"_qs
                                                             : u"Markdown kopiert"_qs;
    halvo_pluggable_ui::MessageBar::show(this, done, kDocumentMessageTime);
}

QCoro::Task<QByteArray> ScreenAgentDocumentsTab::documentBytes(PinnedDocument document)
{
    // Fetches a PDF or picture again from the service, while Markdown comes from the text already
    // in the viewer. A text not read yet gives zero bytes, which the caller has to treat as a
    // failure. The service pointer is copied up front, so nothing of the tab is read after a wait.
    const KavraApiService *api = m_services.api;
    switch (document.kind()) {
    case PinnedDocumentKind::pdf:
        if (!api)
            throw DocumentActionFailure("Kein Zugang zum Koordinator eingerichtet.");
        co_return co_await api->downloadChatSessionPdf(document.path);
    case PinnedDocumentKind::image:
        if (!api)
            throw DocumentActionFailure("Kein Zugang zum Koordinator eingerichtet.");
        co_return co_await api->downloadChatSessionFile(document.path);
    case PinnedDocumentKind::markdown:
        break;
    }
    co_return m_markdown.value_or(QString()).toUtf8();
}

HALVO_DIALOG_WAY({"fileDialog", "screen-agent", "screenAgentTabs#3 / pinnedDocumentRow:markdown / documentSaveAs", false, "pinned documents listed"});
QCoro::Task<void> ScreenAgentDocumentsTab::saveAs()
{
    if (!m_open)
        co_return;
    QPointer<ScreenAgentDocumentsTab> self(this);
    // The document is copied because the user may close it or open another while the bytes load or
    // the file dialog is up; name, content and error report then still belong to the one that was
    // chosen.
    const PinnedDocument document = *m_open;
    try {
        const QByteArray bytes = co_await documentBytes(document);
        if (bytes.isEmpty())
            throw DocumentActionFailure("Leeres Dokument (0 Bytes).");
        if (!self)
            co_return;
        std::shared_ptr<platform::FileDialogs> dialogs = m_services.fileDialogs;
        if (!dialogs)
            throw DocumentActionFailure("Kein Dateidialog verfügbar.");
        platform::SaveFileRequest request;
        request.title = u"Speichern unter …"_qs;
        request.suggestedName = lastPathSegment(document.path);
        const std::optional<QString> chosen = co_await dialogs->chooseSaveLocation(this, request);
        // Leaving the dialog without a choice is no failure and ends quietly.
        if (!chosen || chosen->isEmpty())
            co_return;
        // Written and flushed to the disk off the UI thread; the failure's
        // text comes back.
        const QString target = *chosen;
        QFuture<QString> writing = QtConcurrent::run([target, bytes] {
            // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
            // failed or partial write leaves an existing file as it was. An empty result stands
            // for success, which is why a failure without words of its own gets a fixed text.
            QSaveFile file(target);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                return file.errorString().isEmpty() ? u"Nicht geschrieben."_qs : file.errorString();
            return QString();
        });
        const QString failure = co_await writing;
        if (!failure.isEmpty())
            throw platform::WordedError(failure.toStdString(),
                                        {u"Die Datei liess sich dort nicht schreiben."_qs,
                                         u"The file could not be written there."_qs});
        // The file is written even if the tab has gone in the meantime; just the message needs it.
        if (self)
            halvo_pluggable_ui::MessageBar::show(this, u"Gespeichert: "_qs + lastPathSegment(*chosen),
                                                 kDocumentMessageTime);
    } catch (...) {
        const auto error = halvo_log::CaughtError::fromExceptionPtr(std::current_exception());
        halvo_log::ErrorReporter::warn(u"screen_agent.save_doc_as"_qs, u"save_as_failed"_qs, error.text,
                                       Json{{"path", document.path.toStdString()}});
        // The warning above is logged with or without the tab, the dialog needs it. It runs
        // detached because a handler cannot co_await it.
        if (self)
            halvo_log::runDetached(halvo_log_views::logAndShowError(this, m_services.clipboard,
                                                                    u"Speichern unter fehlgeschlagen."_qs, error,
                                                                    u"screen_agent.save_doc_as"_qs));
    }
}

HALVO_DIALOG_WAY({"shareFailedDialog", "anywhere", ""});
QCoro::Task<void> ScreenAgentDocumentsTab::share()
{
    if (!m_open)
        co_return;
    QPointer<ScreenAgentDocumentsTab> self(this);
    const PinnedDocument document = *m_open;
    // Taken before any wait, in the button's own coordinates, matching the button that is passed
    // to share() below. It is empty if the button is hidden.
    const QRect anchor = m_share->isVisible() ? m_share->rect() : QRect();
    const PinnedDocumentKind kind = document.kind();
    if (kind == PinnedDocumentKind::markdown) {
        const QString text = m_markdown.value_or(QString());
        if (!text.isEmpty())
            co_await shareMarkdown(document.title, text, anchor);
        co_return;
    }
    const bool pdf = kind == PinnedDocumentKind::pdf;
    try {
        const QByteArray bytes = co_await documentBytes(document);
        if (bytes.isEmpty())
            throw DocumentActionFailure(pdf ? "leeres PDF" : "leeres Bild");
        if (!self)
            co_return;
        const QString name = lastPathSegment(document.path);
        platform::ShareRequest request;
        request.files.append(platform::SharedFile{bytes, pdf ? u"application/pdf"_qs : imageMimeTypeFor(name), name});
        request.subject = document.title.isEmpty() ? name : document.title;
        request.anchor = anchor;
        // Only Shown counts as success. A missing share service and every other outcome end in the
        // handler below, with a notice for the user; a PDF or picture has no clipboard fallback,
        // unlike Markdown.
        if (!m_services.share
            || m_services.share->share(m_share, std::move(request)) != platform::Share::Outcome::Shown)
            throw DocumentActionFailure("Teilen ist hier nicht verfügbar.");
    } catch (...) {
        const auto error = halvo_log::CaughtError::fromExceptionPtr(std::current_exception());
        halvo_log::ErrorReporter::warn(pdf ? u"screen_agent.share_pdf"_qs : u"screen_agent.share_image"_qs,
                                       pdf ? u"pdf_share_failed"_qs : u"image_share_failed"_qs, error.text,
                                       Json{{"path", document.path.toStdString()}});
        if (self)
            showDocumentNotice(this, u"shareFailedDialog"_qs,
                               pdf ? u"PDF konnte nicht geteilt werden"_qs : u"Bild konnte nicht geteilt werden"_qs,
                               error.shownWords());
    }
}

HALVO_DIALOG_WAY({"clipboardFallbackDialog", "anywhere", ""});
QCoro::Task<void> ScreenAgentDocumentsTab::shareMarkdown(QString title, QString text, QRect anchor)
{
    // Tells the log why the clipboard was used: no share sheet came up, or the attempt threw. Both
    // ways go on to the fallback below; only a sheet that was shown returns early.
    QString cause;
    try {
        platform::ShareRequest request;
        request.text = text;
        request.subject = title.isEmpty() ? u"(untitled)"_qs : title;
        request.anchor = anchor;
        if (m_services.share && m_services.share->share(m_share, std::move(request)) == platform::Share::Outcome::Shown)
            co_return;
        cause = u"Share-Sheet nicht verfügbar"_qs;
    } catch (const std::exception &error) {
        halvo_log::ErrorReporter::warn(u"screen_agent.share_doc"_qs, u"share_threw"_qs, QString::fromUtf8(error.what()));
        cause = u"Share-Sheet fehlgeschlagen"_qs;
    }
    // Where nothing can be shared the text goes to the clipboard instead.
    if (!m_services.clipboard) {
        halvo_log::ErrorReporter::warn(u"screen_agent.share_doc"_qs, u"share_failed"_qs,
                                       u"Both share and clipboard fallback failed."_qs,
                                       Json{{"title", title.toStdString()}, {"error", "no clipboard"}});
        co_return;
    }
    // The log entry below gets the title and the length but not the text itself. The notice tells
    // the user that the text is in the clipboard, since no share sheet appeared.
    m_services.clipboard->setText(text);
    halvo_log::ErrorReporter::info(u"screen_agent.share_doc"_qs, u"fallback_clipboard"_qs,
                                   u"Share-sheet unavailable; document copied to clipboard."_qs,
                                   Json{{"title", title.toStdString()}, {"len", text.size()}, {"cause", cause.toStdString()}});
    showDocumentNotice(this, u"clipboardFallbackDialog"_qs, u"In Zwischenablage kopiert"_qs,
                       u"Das Share-Sheet steht hier nicht zur Verfügung. „"_qs + title
                           + u"\" wurde in die Zwischenablage kopiert — einfach im Zielort einfügen."_qs);
}

} // namespace halvo_ai_kavra_app
