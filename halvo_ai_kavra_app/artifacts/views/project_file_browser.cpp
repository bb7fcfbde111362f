/*
 * Lets the user walk through a project folder, open a file as a document page and share files or
 * zipped folders. The browser's state is the place (m_subPath), the listing (m_entries) and the
 * last failure (m_error); showHeader and showBody draw from it and must run again after a change.
 * Moving to another folder clears listing and failure, redraws and starts loadDir, which redraws
 * with the result. The coroutines work out their paths before waiting and check that the browser
 * still exists before touching it again. The detail page adds keys to the current context and
 * removes them when destroyed.
 */
#include "halvo_ai_kavra_app/artifacts/views/project_file_browser.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"

#include "halvo_ai_kavra_app/agents/services/private_temp_files.h"
#include "halvo_ai_kavra_app/artifacts/views/planning_style.h"

#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/views/documents/markdown_with_toc.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/interfaces/share.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;

namespace halvo_ai_kavra_app::artifacts {

ProjectFileBrowser::ProjectFileBrowser(ProjectFolder folder, ProjectFileServices services, QString machine,
                                       QWidget *parent)
    : QWidget(parent)
    , m_spec(projectFolderSpec(folder))
    , m_services(std::move(services))
    , m_machine(std::move(machine))
{
    setObjectName(u"projectFileBrowser"_s);
    const auto &scheme = planningScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(u"projectFilesHeader"_s);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    m_back = halvo_pluggable_ui::makeIconButton(u"projectFilesBack"_s, MaterialIcon("arrow_back"), u"Zurück"_s,
                                                scheme.onSurface, 22, header);
    connect(m_back, &QToolButton::clicked, this, [this] { goUp(); });
    row->addWidget(m_back);
    m_pathLabel = new QLabel(header);
    m_pathLabel->setObjectName(u"projectFilesPath"_s);
    m_pathLabel->setTextFormat(Qt::PlainText);
    QFont mono(u"monospace"_s);
    mono.setStyleHint(QFont::Monospace);
    mono.setWeight(QFont::DemiBold);
    m_pathLabel->setFont(mono);
    // The label's own width is ignored, so a deep path can't force the whole browser wider; it
    // gets the room the buttons leave.
    m_pathLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_pathLabel, 1);
    m_reloadSpinner = new halvo_pluggable_ui::ProgressRing(16, 2.0, header);
    m_reloadSpinner->setObjectName(u"projectFilesReloadSpinner"_s);
    row->addWidget(m_reloadSpinner);
    m_reload = halvo_pluggable_ui::makeIconButton(u"projectFilesReload"_s, MaterialIcon("refresh"), u"Neu laden"_s,
                                                  scheme.onSurface, 22, header);
    connect(m_reload, &QToolButton::clicked, this, [this] { halvo_log::runDetached(loadDir()); });
    row->addWidget(m_reload);
    column->addWidget(header);
    column->addWidget(planningDivider(this));

    m_body = new QStackedWidget(this);
    m_body->setObjectName(u"projectFilesBody"_s);
    column->addWidget(m_body, 1);

    // Everything these two write to must exist by now. The same holds for loadDir, which runs up
    // to its first wait before the constructor returns.
    showHeader();
    showBody();
    halvo_log::runDetached(loadDir());
}

// The reload button and its spinner take turns in the same place, depending on loading(), so this
// has to run both when a load starts and when it ends.
void ProjectFileBrowser::showHeader()
{
    m_back->setVisible(!m_subPath.isEmpty());
    m_pathLabel->setText(m_subPath.isEmpty() ? m_spec.rootLabel : m_spec.rootLabel + m_subPath + u'/');
    m_reload->setEnabled(!loading());
    m_reload->setVisible(!loading());
    m_reloadSpinner->setVisible(loading());
}

// Rebuilds the body from scratch. Without a listing it shows the spinner, or the error once there
// is one; with a listing it shows the rows or the empty note. The listing is tested first, so one
// that is already there stays on show when a later reload fails.
void ProjectFileBrowser::showBody()
{
    const auto &scheme = planningScheme();
    clearPlanningBody(m_body);
    // Puts a widget on a page of its own, one third down the spare height. The widget may come
    // without a parent, as the page takes it over.
    const auto centred = [this](QWidget *widget) {
        auto *page = new QWidget(m_body);
        auto *column = new QVBoxLayout(page);
        column->addStretch(1);
        widget->setParent(page);
        column->addWidget(widget, 0, halvo_pluggable_ui::centringOf(widget, Qt::AlignHCenter));
        column->addStretch(2);
        m_body->addWidget(page);
        return page;
    };
    if (!m_entries) {
        if (!m_error) {
            auto *ring = new halvo_pluggable_ui::ProgressRing(32, 3.0);
            ring->setObjectName(u"projectFilesSpinner"_s);
            centred(ring);
            return;
        }
        auto *box = new QWidget;
        box->setObjectName(u"projectFilesError"_s);
        halvo_pluggable_ui::markAsFailureDisplay(box);
        auto *column = new QVBoxLayout(box);
        column->setSpacing(10);
        column->addWidget(planningIcon(MaterialIcon("error_outline"), scheme.error, 40, box), 0, Qt::AlignHCenter);
        auto *text = planningText(*m_error, box, 0, scheme.onSurface);
        text->setObjectName(u"projectFilesErrorText"_s);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setMaximumWidth(520);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Centred between stretches, not by an alignment: the row then
        // measures its height at the width the text gets.
        auto *line = new QHBoxLayout;
        // The text's weight of 100 against 1 and 1 gives it nearly the whole row until it reaches
        // its maximum of 520. In a row 800 wide the stretches then share the remaining 280, 140 on
        // each side.
        line->addStretch(1);
        line->addWidget(text, 100);
        line->addStretch(1);
        column->addLayout(line);
        auto *retry = halvo_pluggable_ui::makeOutlinedButton(u"projectFilesRetry"_s, MaterialIcon("refresh"),
                                                             halvo_pluggable_ui::retryText(this), box);
        connect(retry, &QPushButton::clicked, this, [this] { halvo_log::runDetached(loadDir()); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
        centred(box);
        return;
    }
    const SortedListing listing = sortListing(*m_entries, m_spec.filesAscending);
    // Tests the sorted listing, since that is what the rows are made from.
    if (listing.folders.isEmpty() && listing.files.isEmpty()) {
        auto *empty = planningText(u"(leer)"_s, nullptr, 0, scheme.outline);
        empty->setObjectName(u"projectFilesEmpty"_s);
        centred(empty);
        return;
    }
    const PlanningScroll list = makePlanningScroll(u"projectFilesList"_s, QMargins(0, 4, 0, 24), 0, m_body);
    QScrollArea *scroll = list.scroll;
    QWidget *content = list.content;
    QVBoxLayout *column = list.column;
    // Builds one row for a folder or a file. The captures by reference are fine for this helper,
    // which is only called below; the click handlers made inside it outlive this method and must
    // hold copies.
    const auto addRow = [&](const ProjectFileEntry &entry) {
        auto *row = new PlanningRow;
        row->setParent(content);
        row->setObjectName(entry.isDir ? u"projectFolderRow"_s : u"projectFileRow"_s);
        row->setAccessibleName(entry.name);
        row->setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 6, 8, 6);
        line->setSpacing(12);
        line->addWidget(planningIcon(entry.isDir ? MaterialIcon("folder") : MaterialIcon("description"),
                                     entry.isDir ? scheme.primary : scheme.onSurfaceVariant, 22, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = planningText(entry.name, row, 14, scheme.onSurface);
        // Without this a long file name would set the minimum width of the row and of the whole
        // list.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(name);
        if (!entry.isDir && !entry.subtitle.isEmpty()) {
            auto *subtitle = planningText(entry.subtitle, row, 11, scheme.outline);
            subtitle->setObjectName(u"projectFileSubtitle"_s);
            texts->addWidget(subtitle);
        }
        line->addLayout(texts, 1);
        // The button takes its own clicks, so sharing an entry doesn't also open it through the
        // row's onOpen.
        if (m_spec.sharing) {
            auto *share = halvo_pluggable_ui::makeIconButton(
                entry.isDir ? u"projectFolderShare"_s : u"projectFileShare"_s, MaterialIcon("share"),
                entry.isDir ? u"Ordner als ZIP teilen"_s : u"Teilen"_s, scheme.onSurfaceVariant, 20, row);
            // `entry` refers into the listing local to this method, which is gone by the time of a
            // click, so name and kind are copied into the handler.
            const QString name = entry.name;
            const bool isDir = entry.isDir;
            connect(share, &QToolButton::clicked, this, [this, share, name, isDir] {
                halvo_log::runDetached(isDir ? shareFolder(name, share) : shareFile(name, share));
            });
            line->addWidget(share);
        }
        // Copied for the same reason as above; the row's handler keeps its own name.
        const QString name2 = entry.name;
        if (entry.isDir)
            row->onOpen = [this, name2] { enter(name2); };
        else
            row->onOpen = [this, name2] { halvo_log::runDetached(openFile(name2)); };
        column->addWidget(row);
    };
    for (const ProjectFileEntry &entry : listing.folders)
        addRow(entry);
    // A line between the two groups makes sense only when both have rows.
    if (!listing.folders.isEmpty() && !listing.files.isEmpty())
        column->addWidget(planningDivider(content));
    for (const ProjectFileEntry &entry : listing.files)
        addRow(entry);
    // Takes up the height left over, so a short list stays at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(halvo_pluggable_ui::readableMeasure(content));
    m_body->addWidget(scroll);
}

// Loads the current folder, for the first listing as well as for reload, retry and a change of
// folder. The ticket tells after the wait whether this load still counts, so that a slow answer
// for an earlier folder can't replace the present one.
QCoro::Task<void> ProjectFileBrowser::loadDir()
{
    halvo_pluggable_ui::LoadTicket load = m_loads.start(this);
    // Taken before the wait, since m_subPath may name another folder afterwards.
    const QString path = absPath();
    m_error.reset();
    showHeader();
    // With no listing the body has to change to the spinner, for instance after a retry from the
    // error page. With one, the rows stay in place and only the header shows the reload.
    if (!m_entries)
        showBody();
    auto client = m_services.client;
    const platform::Language language = halvo_pluggable_ui::screenLanguage(this);
    std::optional<QList<Json>> entries;
    std::optional<QString> failure;
    try {
        entries = co_await client->listProjectFiles(path);
    } catch (...) {
        failure = halvo_log::reportedFailure(u"artifacts.project_files"_qs, {}, language);
    }
    // A listing of a folder that is no longer shown (or reloaded since)
    // changes nothing.
    if (!load)
        co_return;
    // Must come before the redraw below, where showHeader asks loading() whether to show the
    // spinner or the button.
    load.finish();
    if (entries)
        m_entries = std::move(entries);
    else
        m_error = failure;
    showHeader();
    showBody();
    emit listed();
}

void ProjectFileBrowser::enter(const QString &name)
{
    m_subPath = childSubPath(m_subPath, name);
    // Dropping the old rows at once keeps them from standing under the new path, where a click
    // would join an old name to the new folder. It also makes loadDir show the spinner rather than
    // a quiet reload.
    m_entries.reset();
    m_error.reset();
    showHeader();
    showBody();
    halvo_log::runDetached(loadDir());
}

void ProjectFileBrowser::goUp()
{
    // The back button is hidden at the root, but the method itself must also hold there, since
    // there is no parent to go to.
    if (m_subPath.isEmpty())
        return;
    m_subPath = parentSubPath(m_subPath);
    m_entries.reset();
    m_error.reset();
    showHeader();
    showBody();
    halvo_log::runDetached(loadDir());
}

HALVO_PAGE_WAY({"projectFileDetail", "concepts", "projectFileRow"});
// Reads the file first and opens the page only when its content is there, so a failure leaves the
// user in the list with a message.
QCoro::Task<void> ProjectFileBrowser::openFile(QString name)
{
    QPointer self(this);
    // Both paths are fixed before the wait; the user may have moved to another folder by the time
    // the content arrives, and the name belongs to this one.
    const QString fullPath = absPath() + u'/' + name;
    const QString relative = childSubPath(m_subPath, name);
    auto client = m_services.client;
    QString content;
    // The error is carried out of the handler because C++ allows no co_await inside a catch block,
    // and showing the error is awaited.
    std::optional<halvo_log::CaughtError> failure;
    try {
        content = co_await client->readProjectFile(fullPath);
    } catch (const std::exception &error) {
        failure = halvo_log::CaughtError::fromException(error);
    }
    // The browser may have been destroyed during the wait. Until this test only locals may be
    // used.
    if (!self)
        co_return;
    if (failure) {
        // The file's path goes into the report only for folders whose spec asks for it; otherwise
        // the extra data stays a null Json.
        Json extra = m_spec.openFailureNamesFile ? Json{{"file", fullPath.toStdString()}} : Json();
        co_await halvo_log_views::logAndShowError(this, m_services.clipboard, m_spec.openFailure, *failure,
                                                  m_spec.openFailureTag, std::nullopt, extra);
        co_return;
    }
    // The form of the path has to fit the spec: with relativeDetailPath the detail page puts
    // kTodoFilesPrefix in front of it, so passing the full path there would give a wrong one.
    auto *detail = new ProjectFileDetailScreen(m_spec.folder, m_services, name, content,
                                               m_spec.relativeDetailPath ? relative : fullPath);
    halvo_pluggable_ui::pushPage(this, detail);
    emit detailOpened(detail);
}

// Shares the file's content as text with its name as the subject. shareFinished follows success
// and failure alike, but not when the browser is gone.
QCoro::Task<void> ProjectFileBrowser::shareFile(QString name, QWidget *anchor)
{
    QPointer self(this);
    // Guarded apart from the browser: a reload during the wait replaces the rows and with them
    // this button. The browser itself then serves as the anchor.
    QPointer<QWidget> anchorGuard(anchor);
    const QString fullPath = absPath() + u'/' + name;
    auto client = m_services.client;
    std::optional<halvo_log::CaughtError> failure;
    QString text;
    try {
        text = co_await client->readProjectFile(fullPath);
    } catch (const std::exception &error) {
        failure = halvo_log::CaughtError::fromException(error);
    }
    if (!self)
        co_return;
    if (failure) {
        Json extra{{"file", fullPath.toStdString()}};
        const QString message = u"Datei konnte nicht geteilt werden."_s;
        co_await halvo_log_views::logAndShowError(this, m_services.clipboard, message, *failure,
                                                  u"concepts.share_file"_s, std::nullopt, extra);
        // Showing the error is another wait, so the browser has to be checked once more before the
        // signal.
        if (self)
            emit shareFinished();
        co_return;
    }
    platform::ShareRequest request;
    request.text = text;
    request.subject = name;
    if (m_services.share)
        m_services.share->share(anchorGuard ? anchorGuard.data() : this, request);
    emit shareFinished();
}

// Zips a folder, keeps a copy on disk and offers the bytes for sharing. For a folder "docs" both
// the copy and the shared file are called "docs.zip".
QCoro::Task<void> ProjectFileBrowser::shareFolder(QString name, QWidget *anchor)
{
    QPointer self(this);
    QPointer<QWidget> anchorGuard(anchor);
    halvo_pluggable_ui::MessageBar::show(this, u"Zippe "_s + name + u" …"_s);
    const QString fullPath = absPath() + u'/' + name;
    auto client = m_services.client;
    std::optional<halvo_log::CaughtError> failure;
    QByteArray bytes;
    QString written;
    try {
        bytes = co_await client->readProjectFolderZip(fullPath);
        // A copy in the user's private temporary folder, replacing an
        // earlier one of the same name; written off the UI thread.
        const QString zipName = name + u".zip"_s;
        // Inside the same try, so a failed write is reported like a failed download and nothing is
        // shared.
        written = co_await writePrivateTempFileAsync(zipName, bytes);
    } catch (const std::exception &error) {
        failure = halvo_log::CaughtError::fromException(error);
    }
    if (!self)
        co_return;
    if (failure) {
        Json extra{{"folder", fullPath.toStdString()}};
        const QString message = u"Ordner konnte nicht gezippt + geteilt werden."_s;
        co_await halvo_log_views::logAndShowError(this, m_services.clipboard, message, *failure,
                                                  u"concepts.share_folder"_s, std::nullopt, extra);
        if (self)
            emit shareFinished();
        co_return;
    }
    platform::ShareRequest request;
    request.files.append(platform::SharedFile{bytes, u"application/zip"_s, name + u".zip"_s});
    request.subject = name;
    // A missing share service counts as Unavailable, which leads to the same fallback as a service
    // that reports it.
    const auto outcome = m_services.share ? m_services.share->share(anchorGuard ? anchorGuard.data() : this, request)
                                          : platform::Share::Outcome::Unavailable;
    // The copy written earlier is then the user's way to the archive, so the message names where
    // it lies.
    if (outcome == platform::Share::Outcome::Unavailable)
        halvo_pluggable_ui::MessageBar::show(this, u"ZIP gespeichert: "_s + written);
    emit shareFinished();
}

// --- detail -----------------------------------------------------------------

ProjectFileDetailScreen::ProjectFileDetailScreen(ProjectFolder folder, ProjectFileServices services, QString title,
                                                 QString content, QString path, QWidget *parent)
    : QWidget(parent)
    , m_spec(projectFolderSpec(folder))
    , m_services(std::move(services))
    , m_title(std::move(title))
    , m_content(std::move(content))
    , m_fullPath(m_spec.relativeDetailPath ? QString::fromLatin1(kTodoFilesPrefix) + path : path)
{
    setObjectName(u"projectFileDetail"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    // Comes before the document is added, because layout() below has to return the page's layout.
    halvo_pluggable_ui::PageBar *bar = halvo_pluggable_ui::setUpPage(this, m_title);
    if (m_spec.sharing) {
        auto *share = halvo_pluggable_ui::makeIconButton(u"projectDetailShare"_s, MaterialIcon("share"), u"Teilen"_s,
                                                         planningScheme().onSurface, 22, bar);
        connect(share, &QToolButton::clicked, this, [this, share] {
            platform::ShareRequest request;
            // Uses the text the page was opened with, so unlike shareFile it needs no further read
            // and shares just what is on screen.
            request.text = m_content;
            request.subject = m_title;
            if (m_services.share)
                m_services.share->share(share, request);
        });
        bar->addAction(share);
    }
    halvo_pluggable_ui::MarkdownWithTocOptions options;
    options.blocks = {m_services.diagrams, m_services.clipboard.get()};
    auto *document = new halvo_pluggable_ui::MarkdownWithToc(m_content, options, this);
    document->setObjectName(u"projectDetailDocument"_s);
    layout()->addWidget(document);
    // After the first frame, while the screen is still there.
    QTimer::singleShot(0, this, [this] { patchContext(); });
}

// Called from a zero timer, so the constructor has finished and its caller has had the chance to
// connect to contextPatched.
void ProjectFileDetailScreen::patchContext()
{
    if (m_patched || !m_services.currentContext)
        return;
    // Makes the merge happen once and tells the destructor that there are keys to take back.
    m_patched = true;
    m_services.currentContext->mergeExtra(detailContextKeys(m_spec, m_fullPath, m_title));
    if (m_spec.folder == ProjectFolder::todos && m_services.chat) {
        // Brings the chat into view: the mode is read once, then toggled.
        const halvo_pluggable_ui::ChatPanelMode mode = m_services.chat->state().panelMode;
        // Both tests use the mode from before the first toggle. From closed, both toggles run;
        // from bottomPeek, neither; from another mode, only the second.
        if (mode == halvo_pluggable_ui::ChatPanelMode::closed)
            m_services.chat->togglePanelVisibility();
        if (mode != halvo_pluggable_ui::ChatPanelMode::bottomPeek)
            m_services.chat->togglePanelMinimized();
    }
    emit contextPatched();
}

// A page closed before its timer fired never added its keys, so it must not remove them either;
// they could belong to another page.
ProjectFileDetailScreen::~ProjectFileDetailScreen()
{
    if (!m_patched || !m_services.currentContext)
        return;
    // An exception that left a destructor would end the program, so it is caught here. The keys
    // are built from the same spec, path and title as in patchContext, so these must not change
    // while the page is open.
    try {
        m_services.currentContext->removeExtra(detailContextKeys(m_spec, m_fullPath, m_title).keys());
    } catch (...) {
        // Removing the keys never reports a failure.
    }
}

} // namespace halvo_ai_kavra_app::artifacts
