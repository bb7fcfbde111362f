/*
 * Shows the entries of an unlocked vault as a list beside a detail pane or, when there is little
 * width, as one of the two at a time. The vault controller holds the entries, the search query and
 * the loading and error states; its change signal runs rebuild, which reads them afresh and
 * chooses the header, the body page and the detail. The list keeps the selected id and a snapshot
 * of the filtered entries that its rows index into. Adding, editing and deleting run as detached
 * coroutines that open a dialog and fetch the unlocked keys only when the change is about to be
 * made.
 */
#include "halvo_pwd_manager/views/vault_list.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_base/text/count_text.h"
#include "platform/interfaces/clipboard_clear_service.h"
#include "halvo_pwd_manager/state/pwd_auth_controller.h"
#include "halvo_pwd_manager/state/vault_controller.h"
#include "halvo_pwd_manager/views/entry_form.h"
#include "halvo_pwd_manager/views/password_field.h"
#include "halvo_pwd_manager/views/vault_dialog_parts.h"

#include "halvo_base/time/clock.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/lazy_column.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "platform/interfaces/clipboard.h"
#include "platform/net/failure_words.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_pwd_manager {

using namespace halvo_pluggable_ui;
using namespace std::chrono_literals;

namespace {

// Used both for the row widget and for the height reported to the lazy column, which have to
// agree.
constexpr int kEntryRowHeight = 64;

QLabel *vaultCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(smallBodyFont());
    setTextColor(label, bubbleScheme().onSurfaceVariant);
    return label;
}

QLabel *selectableText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Stored values may contain characters such as "<" that QLabel would otherwise take for rich
    // text and not show as typed.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
    return label;
}

// Builds a page with an icon over a wrapped text and hands the text label back through `text`,
// which must not be null. Only the stretch above is added: the caller appends its button and then
// a closing stretch, which together centre the block.
QWidget *centredState(QWidget *parent, MaterialIcon icon, const QColor &iconColor, QLabel **text)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    QLabel *glyph = makeIconLabel(icon, iconColor, 48, page);
    glyph->setAlignment(Qt::AlignCenter);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    *text = new halvo_pluggable_ui::PlainLabel(page);
    (*text)->setAlignment(Qt::AlignCenter);
    (*text)->setWordWrap(true);
    column->addWidget(*text);
    return page;
}

} // namespace

qint64 entryAgeDays(const PasswordEntry &entry, const QDateTime &now)
{
    // Both sides are in microseconds: the current time comes in milliseconds and is multiplied by
    // 1000.
    const qint64 micros = now.toMSecsSinceEpoch() * 1000 - entry.updatedAt.toEpochMicros();
    // A day is 86,400,000,000 microseconds, too much for 32 bits, hence the qint64 before the
    // multiplication. The division drops the fraction: 36 hours give 1, and an update a few hours
    // in the future gives 0.
    return micros / (qint64(86'400) * 1'000'000);
}

QString entryDateText(const VaultTime &time)
{
    const QDateTime at = time.toDateTime();
    // The year is inserted as a plain number and the rest is formatted on a 24-hour clock, as in
    // "2024-03-05 14:07".
    return u"%1-%2"_qs.arg(at.date().year()).arg(at.toString(u"MM-dd HH:mm"_qs));
}

// --- EntryDetail ---

EntryDetail::EntryDetail(PasswordEntry entry, const VaultScreenServices &services, QWidget *parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_services(services)
{
    // The widget is built once from its copy of the entry and has no way to update itself;
    // VaultList::placeDetail replaces it when the entry differs.
    setObjectName(u"entryDetail"_qs);
    const ColorScheme &scheme = bubbleScheme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which lets the long values wrap instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(6);

    auto *titleRow = new QHBoxLayout();
    QLabel *title = vaultHeadline(m_entry.title, content);
    title->setObjectName(u"detailTitle"_qs);
    title->setWordWrap(true);
    titleRow->addWidget(title, 1);
    QToolButton *edit = makeIconButton(u"detailEdit"_qs, MaterialIcon("edit"), u"Edit"_qs, {}, 20, content);
    // The detail only reports the wish. VaultList connects this signal and the one for deletion to
    // coroutines bound to the entry's id.
    connect(edit, &QToolButton::clicked, this, &EntryDetail::editRequested);
    titleRow->addWidget(edit);
    QToolButton *remove =
        makeIconButton(u"detailDelete"_qs, MaterialIcon("delete"), u"Delete"_qs, scheme.error, 20, content);
    connect(remove, &QToolButton::clicked, this, &EntryDetail::deleteRequested);
    titleRow->addWidget(remove);
    column->addLayout(titleRow);
    column->addWidget(vaultRule(Qt::Horizontal, content));
    column->addSpacing(8);

    // Captures by reference because it runs only inside this constructor; the click handler within
    // copies label and value, since it outlives both. The name also yields the button's name:
    // "detailUrl" gives "detailUrlCopy".
    auto copyRow = [&](const QString &label, const QString &value, const char *name) {
        column->addWidget(vaultCaption(label, content));
        auto *row = new QHBoxLayout();
        QLabel *text = selectableText(value, content);
        text->setObjectName(QString::fromLatin1(name));
        row->addWidget(text, 1);
        QToolButton *copyButton = makeIconButton(QString::fromLatin1(name) + u"Copy"_qs, MaterialIcon("content_copy"),
                                                 u"Copy"_qs, {}, 18, content);
        connect(copyButton, &QToolButton::clicked, this, [this, label, value] { copy(label, value); });
        row->addWidget(copyButton);
        column->addLayout(row);
        column->addSpacing(8);
    };
    // Tests presence, not content: a username that is set but empty still gets its row, while
    // empty notes below do not.
    if (m_entry.username)
        copyRow(u"Username"_qs, *m_entry.username, "detailUsername");
    if (m_entry.password) {
        column->addWidget(vaultCaption(u"Password"_qs, content));
        // The password is handed to its own field with the secret clipboard, not to copyRow, which
        // uses the ordinary one.
        auto *field = new PasswordField(m_entry.password, m_services.secretClipboard, content);
        field->setObjectName(u"detailPassword"_qs);
        column->addWidget(field);
        column->addSpacing(8);
    }
    if (m_entry.url)
        copyRow(u"URL"_qs, *m_entry.url, "detailUrl");
    if (m_entry.notes && !m_entry.notes->isEmpty()) {
        column->addWidget(vaultCaption(u"Notes"_qs, content));
        QLabel *notes = selectableText(*m_entry.notes, content);
        notes->setObjectName(u"detailNotes"_qs);
        column->addWidget(notes);
        column->addSpacing(8);
    }
    column->addStretch(1);
    QLabel *dates = vaultCaption(u"Created: "_qs + entryDateText(m_entry.createdAt) + u"  |  Updated: "_qs
                                     + entryDateText(m_entry.updatedAt),
                                 content);
    dates->setObjectName(u"detailDates"_qs);
    setTextColor(dates, scheme.outline);
    column->addWidget(dates);
    // Comes last because QScrollArea expects the content's layout to be in place when the widget
    // is set; it also takes ownership of the content.
    scroll->setWidget(content);
}

void EntryDetail::copy(const QString &label, const QString &text)
{
    if (m_services.clipboard)
        m_services.clipboard->setText(text);
    // The message names the caption and leaves out the copied value, for example "Username
    // copied", and stays for one second.
    MessageBar::show(this, label + u" copied"_qs, 1000ms);
}

// --- VaultList ---

VaultList::VaultList(VaultController &vault, PwdAuthController &auth, VaultScreenServices services, QWidget *parent)
    : QWidget(parent)
    , m_vault(&vault)
    , m_auth(&auth)
    , m_services(std::move(services))
{
    // Builds both headers and all body pages up front, because rebuild switches between them and
    // touches their widgets without null checks. The signal connection, the first load and the
    // first rebuild therefore stand at the end.
    setObjectName(u"vaultList"_qs);
    const ColorScheme &scheme = bubbleScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: search, count, add, lock; or back, title, lock.
    m_header = new QStackedWidget(this);
    auto *searchHeader = new QWidget(m_header);
    auto *searchRow = new QHBoxLayout(searchHeader);
    searchRow->setContentsMargins(16, 8, 8, 8);
    searchRow->setSpacing(8);
    m_search = vaultTextField(u"entrySearch"_qs, MaterialIcon("search"), searchHeader);
    m_search->setPlaceholderText(u"Search entries..."_qs);
    m_search->setAccessibleName(u"Search entries"_qs);
    m_search->setClearButtonEnabled(true);
    halvo_pluggable_ui::markAsSearchField(m_search);
    // The query is kept in the controller, not here; rebuild reads it back into the field when the
    // two differ.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_vault)
            m_vault->setSearchQuery(text);
    });
    searchRow->addWidget(m_search, 1);
    m_count = new QLabel(searchHeader);
    m_count->setObjectName(u"entryCount"_qs);
    setTextColor(m_count, scheme.onSurfaceVariant);
    searchRow->addWidget(m_count);
    QToolButton *add = makeIconButton(u"addEntry"_qs, MaterialIcon("add"), u"Add Entry"_qs, {}, 22, searchHeader);
    connect(add, &QToolButton::clicked, this, [this] { halvo_log::runDetached(addEntry()); });
    searchRow->addWidget(add);
    QToolButton *lock = makeIconButton(u"listLock"_qs, MaterialIcon("lock"), u"Lock"_qs, {}, 22, searchHeader);
    connect(lock, &QToolButton::clicked, this, &VaultList::lockVault);
    searchRow->addWidget(lock);
    // Kept so that setInHostBar can hide it. The entry header's lock needs no such pointer, since
    // showEntryInPlace hides that whole header under a host's bar.
    m_listLock = lock;
    m_header->addWidget(searchHeader);

    auto *detailHeader = new QWidget(m_header);
    auto *detailRow = new QHBoxLayout(detailHeader);
    detailRow->setContentsMargins(8, 8, 8, 8);
    QToolButton *back =
        makeIconButton(u"backToEntries"_qs, MaterialIcon("arrow_back"), u"Back to entries"_qs, {}, 22, detailHeader);
    // Going back means clearing the selection; rebuild then shows the list and its header again.
    connect(back, &QToolButton::clicked, this, [this] { select(std::nullopt); });
    detailRow->addWidget(back);
    m_detailTitle = new QLabel(detailHeader);
    m_detailTitle->setObjectName(u"detailHeaderTitle"_qs);
    m_detailTitle->setTextFormat(Qt::PlainText);
    m_detailTitle->setMinimumWidth(40);
    // With an ignored width hint a long title cannot force the window wider; it takes the space
    // that is left, down to the 40 pixels set above.
    m_detailTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont titleFont = m_detailTitle->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::Medium);
    m_detailTitle->setFont(titleFont);
    detailRow->addWidget(m_detailTitle, 1);
    QToolButton *lock2 = makeIconButton(u"detailLock"_qs, MaterialIcon("lock"), u"Lock"_qs, {}, 22, detailHeader);
    connect(lock2, &QToolButton::clicked, this, &VaultList::lockVault);
    detailRow->addWidget(lock2);
    m_header->addWidget(detailHeader);
    // Both headers share the search header's height, so the body does not jump when an entry opens
    // in place of the list.
    m_header->setFixedHeight(searchHeader->sizeHint().height());
    column->addWidget(m_header);
    m_headerRule = vaultRule(Qt::Horizontal, this);
    column->addWidget(m_headerRule);

    // Body.
    m_body = new QStackedWidget(this);
    m_loading = new QWidget(m_body);
    m_loading->setObjectName(u"vaultLoading"_qs);
    auto *loadingColumn = new QVBoxLayout(m_loading);
    auto *ring = new ProgressRing(36, 3.0, m_loading);
    ring->setColor(scheme.primary);
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(m_loading);

    m_error = centredState(m_body, MaterialIcon("error"), scheme.error, &m_errorText);
    m_error->setObjectName(u"vaultError"_qs);
    halvo_pluggable_ui::markAsFailureDisplay(m_error);
    m_errorText->setObjectName(u"vaultErrorText"_qs);
    setTextColor(m_errorText, scheme.error);
    QPushButton *retry = makeFilledButton(u"vaultRetry"_qs, MaterialIcon("refresh"), u"Retry"_qs, m_error);
    connect(retry, &QPushButton::clicked, this, [this] {
        if (!m_vault || !m_auth)
            return;
        // The keys are fetched at the click, not when the button is built. If the vault has been
        // locked since, there are none and nothing is loaded.
        if (DerivedKeysPtr keys = m_auth->unlockedKeys())
            halvo_log::runDetached(m_vault->loadVault(std::move(keys)));
    });
    // The cast holds because centredState installs a QVBoxLayout. The stretch added next balances
    // the one above the icon.
    static_cast<QVBoxLayout *>(m_error->layout())->addWidget(retry, 0, Qt::AlignHCenter);
    static_cast<QVBoxLayout *>(m_error->layout())->addStretch(1);
    m_body->addWidget(m_error);

    m_empty = centredState(m_body, MaterialIcon("key_off"), scheme.onSurfaceVariant, &m_emptyText);
    m_empty->setObjectName(u"vaultEmpty"_qs);
    m_emptyText->setObjectName(u"vaultEmptyText"_qs);
    setTextColor(m_emptyText, scheme.onSurfaceVariant);
    auto *emptyAdd = makeFilledButton(u"addFirstEntry"_qs, MaterialIcon("add"), u"Add your first entry"_qs, m_empty);
    connect(emptyAdd, &QPushButton::clicked, this, [this] { halvo_log::runDetached(addEntry()); });
    // Kept because rebuild hides the button while a search is the reason for the empty page.
    m_emptyAdd = emptyAdd;
    static_cast<QVBoxLayout *>(m_empty->layout())->addWidget(emptyAdd, 0, Qt::AlignHCenter);
    static_cast<QVBoxLayout *>(m_empty->layout())->addStretch(1);
    m_body->addWidget(m_empty);

    m_content = new QWidget(m_body);
    auto *contentRow = new QHBoxLayout(m_content);
    contentRow->setContentsMargins(0, 0, 0, 0);
    contentRow->setSpacing(0);
    m_list = new LazyColumn(m_content);
    m_list->setObjectName(u"entryList"_qs);
    m_list->setFrameShape(QFrame::NoFrame);
    contentRow->addWidget(m_list);
    m_rule = vaultRule(Qt::Vertical, m_content);
    contentRow->addWidget(m_rule);
    m_detailHost = new QWidget(m_content);
    m_detailHost->setObjectName(u"detailHost"_qs);
    auto *detailColumn = new QVBoxLayout(m_detailHost);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    m_selectHint = new QLabel(u"Select an entry"_qs, m_detailHost);
    m_selectHint->setObjectName(u"selectHint"_qs);
    m_selectHint->setAlignment(Qt::AlignCenter);
    setTextColor(m_selectHint, scheme.outline);
    detailColumn->addWidget(m_selectHint);
    // Only the detail side stretches, so in the wide layout it takes all the width beside the
    // fixed list.
    contentRow->addWidget(m_detailHost, 1);
    m_body->addWidget(m_content);
    column->addWidget(m_body, 1);

    connect(&vault, &VaultController::changed, this, &VaultList::rebuild);
    // An application-wide filter sees presses on any child widget, including those that handle the
    // press themselves, without a filter on each one.
    qApp->installEventFilter(this);

    // A vault that is already loaded is reused, so showing the list anew does not fetch it again.
    // The signal is connected before this, so no change during the load is missed.
    if (DerivedKeysPtr keys = auth.unlockedKeys(); keys && !vault.vault())
        halvo_log::runDetached(vault.loadVault(std::move(keys)));
    rebuild();
}

VaultList::~VaultList()
{
    // Undoes the constructor's installEventFilter, which put this object in the path of the whole
    // application's events.
    qApp->removeEventFilter(this);
}

void VaultList::setInHostBar(bool inHostBar)
{
    m_inHostBar = inHostBar;
    m_listLock->setVisible(!inHostBar);
    // The header's visibility depends on the flag too, and rebuild works it out again through
    // showEntryInPlace.
    rebuild();
}

// Receives the title of the entry that stands in place of the list, or nothing while the list,
// both panes or a state page is shown. Every path through rebuild past its null check calls it.
void VaultList::showEntryInPlace(std::optional<QString> title)
{
    // A host's bar stands for the list's own over an entry in its place.
    const bool ownBar = !m_inHostBar || !title;
    m_header->setVisible(ownBar);
    m_headerRule->setVisible(ownBar);
    // The comparison comes after the visibility, because the host's bar may have come or gone
    // under an unchanged title.
    if (title == m_entryInPlace)
        return;
    // Stored before the signal, so that a listener asking for the title already gets the new one.
    m_entryInPlace = std::move(title);
    emit entryInPlaceChanged();
}

// Takes an id or nothing to clear the selection. The id is not checked here: rebuild looks it up,
// and an unknown one simply shows no detail.
void VaultList::select(std::optional<QString> id)
{
    m_selectedId = std::move(id);
    rebuild();
}

void VaultList::resizeEvent(QResizeEvent *event)
{
    const bool wasNarrow = property("narrowLayout").toBool();
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses the border between the layouts, or when no rebuild has
    // recorded a layout yet. Resizing within one layout leaves the rows alone.
    if (wasNarrow != isNarrow() || !property("narrowLayout").isValid())
        rebuild();
}

bool VaultList::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::TouchBegin) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // isAncestorOf is false for the widget itself, hence the separate comparison. It also
        // stays within one window, so presses in a separate dialog window do not count here.
        if (widget && (widget == this || isAncestorOf(widget)) && m_auth)
            m_auth->resetActivity();
    }
    if (type == QEvent::MouseButtonRelease) {
        auto *row = qobject_cast<QWidget *>(watched);
        if (row && row->objectName() == u"entryRow" && isAncestorOf(row)
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            const QString id = row->property("entryId").toString();
            // Queued, because selecting rebuilds the rows and may delete the one whose event is
            // still being delivered. The id is copied out of the row first for the same reason.
            QMetaObject::invokeMethod(this, [this, id] { select(id); }, Qt::QueuedConnection);
            // Not taken: the application's other filters see the end of
            // the press too (a hold that began with it ends there).
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Brings the whole view in line with the controller and the selection, and can be called at any
// time. The states are tested in a fixed order: loading, error, no entries, then the content; the
// first that applies decides the page.
void VaultList::rebuild()
{
    if (!m_vault)
        return;
    const bool narrow = isNarrow();
    // Recorded before the early returns, so that resizeEvent compares with the layout last used
    // even on a state page.
    setProperty("narrowLayout", narrow);

    const QString query = m_vault->searchQuery();
    // Equal text is left alone, since setText would move the cursor to the end while the user
    // types in the middle.
    if (m_search->text() != query) {
        // Without the blocker, setText would emit textChanged and send the query to the controller
        // again from within the rebuild.
        const QSignalBlocker blocker(m_search);
        m_search->setText(query);
    }

    // Having neither a vault nor an error also counts as loading; that covers the time before the
    // first load has brought a result.
    if (m_vault->isLoading() || (!m_vault->vault() && !m_vault->error())) {
        m_header->setCurrentIndex(0);
        showEntryInPlace(std::nullopt);
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (m_vault->error()) {
        m_header->setCurrentIndex(0);
        showEntryInPlace(std::nullopt);
        m_errorText->setText(*m_vault->error());
        m_body->setCurrentWidget(m_error);
        return;
    }

    // The rows index into this snapshot, so it may only be replaced together with them;
    // rebuildRows resets the column further down.
    m_shown = m_vault->filteredEntries();
    std::optional<PasswordEntry> selected;
    if (m_selectedId && m_vault->vault())
        selected = m_vault->vault()->findById(*m_selectedId);
    m_count->setText(halvo_base::listCountText(m_shown.size(), u"entry", u"entries", !m_vault->isLoading(), m_vault->error().has_value()));

    if (narrow && selected) {
        // Leaves 120 pixels for the header's buttons and margins: a width of 360 gives the title
        // 240. Below a width of 160 the minimum of 40 applies.
        m_detailTitle->setText(halvo_pluggable_ui::elideLine(selected->title, m_detailTitle->fontMetrics(), qMax(40, width() - 120)));
        halvo_pluggable_ui::setPlainToolTip(m_detailTitle, selected->title);
        m_header->setCurrentIndex(1);
    } else {
        m_header->setCurrentIndex(0);
    }
    showEntryInPlace(narrow && selected ? std::optional<QString>(selected->title) : std::nullopt);

    if (m_shown.isEmpty()) {
        const bool searching = !query.isEmpty();
        m_emptyText->setText(searching ? u"No matching entries"_qs : u"No entries yet"_qs);
        m_emptyAdd->setVisible(!searching);
        m_body->setCurrentWidget(m_empty);
        // Removes the detail but keeps the selected id, so the entry opens again once the search
        // matches something.
        placeDetail(std::nullopt);
        return;
    }
    m_body->setCurrentWidget(m_content);
    if (narrow) {
        // In the narrow layout the list and the detail exclude each other, and a selection decides
        // which one is seen.
        m_list->setVisible(!selected);
        // Undoes setFixedWidth from the wide layout, which sets the minimum and the maximum; both
        // must be released for the list to fill the width.
        m_list->setMinimumWidth(0);
        m_list->setMaximumWidth(QWIDGETSIZE_MAX);
        m_rule->hide();
        m_detailHost->setVisible(selected.has_value());
    } else {
        m_list->show();
        m_list->setFixedWidth(kListWidth);
        m_rule->show();
        m_detailHost->show();
    }
    placeDetail(selected);
    // Runs after the list's visibility is settled, because rebuildRows skips a hidden list.
    rebuildRows(narrow);
}

void VaultList::placeDetail(const std::optional<PasswordEntry> &selected)
{
    // A detail whose entry is unchanged is kept, so a rebuild for another reason does not reset
    // its scroll position. Any difference in the entry replaces the widget.
    if (m_detail && (!selected || m_detail->entry() != *selected)) {
        m_detail->hide();
        // Deleted later, since the rebuild may have been set off from within that widget; it is
        // hidden first so that it does not remain on screen until then.
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    if (selected && !m_detail) {
        m_detail = new EntryDetail(*selected, m_services, m_detailHost);
        // Copied for the handlers, because `selected` refers to the caller's local value.
        const QString id = selected->id;
        connect(m_detail, &EntryDetail::editRequested, this, [this, id] { halvo_log::runDetached(editEntry(id)); });
        connect(m_detail, &EntryDetail::deleteRequested, this,
                [this, id] { halvo_log::runDetached(deleteEntry(id)); });
        m_detailHost->layout()->addWidget(m_detail);
    }
    m_selectHint->setVisible(!m_detail);
}

void VaultList::rebuildRows(bool narrow)
{
    // isHidden is true only for a list hidden explicitly. isVisible would also be false while the
    // window has not been shown yet, and the first rebuild would then build no rows.
    if (m_list->isHidden())
        return;
    const int count = int(m_shown.size());
    // The builder reads m_shown when a row is made, not now, which is why the count and the
    // snapshot must belong together.
    m_list->reset(
        count, [this, narrow](int index, QWidget *parent) { return buildRow(index, parent, narrow); },
        [](int, int) { return kEntryRowHeight; });
}

QWidget *VaultList::buildRow(int index, QWidget *parent, bool narrow)
{
    const ColorScheme &scheme = bubbleScheme();
    const PasswordEntry &entry = m_shown.at(index);
    // No row is highlighted in the narrow layout, where a selected entry takes the place of the
    // list.
    const bool selected = !narrow && m_selectedId == entry.id;
    auto *row = new QFrame(parent);
    row->setObjectName(u"entryRow"_qs);
    // eventFilter recognises a row by its object name and reads the id from this property on
    // release; both are needed for a click to select.
    row->setProperty("entryId", entry.id);
    row->setProperty("selected", selected);
    row->setAccessibleName(entry.title);
    row->setCursor(Qt::PointingHandCursor);
    row->setFixedHeight(kEntryRowHeight);
    // The row's style sheet decides its labels' colours too (a palette colour
    // does not hold under it).
    row->setStyleSheet(
        u"QFrame#entryRow { background: %1; border-radius: 8px; }"
        "QFrame#entryRow QLabel#entryRowSubtitle, QFrame#entryRow QLabel#entryRowChevron { color: %2; }"
        "QFrame#entryRow QLabel#ageMark[severity=\"red\"] { color: #D32F2F; }"
        "QFrame#entryRow QLabel#ageMark[severity=\"orange\"] { color: #F57C00; }"_qs.arg(
            selected ? cssColor(withAlpha(scheme.primary, 0.12)) : u"transparent"_qs, cssColor(scheme.onSurfaceVariant)));
    row->installEventFilter(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 12, 8);
    layout->setSpacing(14);

    auto *avatar = new QLabel(row);
    avatar->setObjectName(u"entryAvatar"_qs);
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    // An entry titled "mail" gets "M"; an empty title gets a question mark, so the circle is never
    // blank.
    const QString initial = entry.title.isEmpty() ? u"?"_qs : entry.title.left(1).toUpper();
    avatar->setText(initial);
    avatar->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 20px; font-weight: 600; }"_qs.arg(
        cssColor(selected ? scheme.primary : scheme.surfaceContainerHighest),
        cssColor(selected ? scheme.onPrimary : scheme.onSurface)));
    layout->addWidget(avatar);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addStretch(1);
    auto *titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    // An estimate of the room for text beside the avatar, margins and chevron: a narrow list 500
    // wide gives 380, and 120 is the least.
    const int textWidth = (narrow ? qMax(120, width() - 120) : kListWidth - 110);
    auto *title = new QLabel(row);
    title->setObjectName(u"entryRowTitle"_qs);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    // The 24 pixels held back leave room for the age mark, which needs 16 for its icon and 6 for
    // the spacing.
    title->setText(halvo_pluggable_ui::elideLine(entry.title, title->fontMetrics(), textWidth - 24));
    titleRow->addWidget(title);
    // A clock from the services takes precedence over the system time, so the ages can be worked
    // out for a given moment.
    const QDateTime now = m_services.clock ? m_services.clock->now() : QDateTime::currentDateTime();
    const qint64 days = entryAgeDays(entry, now);
    // Both limits are exclusive: 90 days show no mark, 91 to 180 the orange one and 181 or more
    // the red one. The age counts from the entry's last update.
    if (days > 90) {
        const bool old = days > 180;
        QLabel *mark = makeIconLabel(old ? MaterialIcon("warning") : MaterialIcon("schedule"),
                                     old ? QColor(0xFFD32F2F) : QColor(0xFFF57C00), 16, row);
        mark->setObjectName(u"ageMark"_qs);
        // The words must match the severity selectors in the row's style sheet, which decide the
        // mark's colour.
        mark->setProperty("severity", old ? u"red"_qs : u"orange"_qs);
        mark->setToolTip(u"Password is %1 days old"_qs.arg(days));
        titleRow->addWidget(mark, 0, Qt::AlignHCenter);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto *subtitle = new QLabel(row);
    subtitle->setObjectName(u"entryRowSubtitle"_qs);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setFont(smallBodyFont());
    setTextColor(subtitle, scheme.onSurfaceVariant);
    // The username comes first and the URL stands in only when no username is set; with neither,
    // the line is empty.
    const QString sub = entry.username.value_or(entry.url.value_or(QString()));
    subtitle->setText(halvo_pluggable_ui::elideLine(sub, subtitle->fontMetrics(), textWidth));
    texts->addWidget(subtitle);
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    if (narrow) {
        QLabel *chevron = makeIconLabel(MaterialIcon("chevron_right"), scheme.onSurfaceVariant, 20, row);
        chevron->setObjectName(u"entryRowChevron"_qs);
        layout->addWidget(chevron);
    }
    return row;
}

void VaultList::lockVault()
{
    // Copied to a local guarded pointer, because clearing the vault notifies others and the code
    // after it should not depend on this list. The entries are cleared before the keys are locked.
    QPointer<PwdAuthController> auth = m_auth;
    if (m_vault)
        m_vault->clear();
    if (auth)
        auth->lock();
}

namespace {

// Stores an entry in `vault` with the keys unlocked when the form saves; the
// form stays until that is known.
EntryForm::Store storeIn(QPointer<VaultController> vault, QPointer<PwdAuthController> auth)
{
    // The captured pointers are read only before the wait begins, so the stored function need not
    // outlive the running save. Guarded pointers cover a controller that has gone while the form
    // was open.
    return [vault, auth](PasswordEntry entry) -> QCoro::Task<void> {
        // Fetched at each save: a form may stay open long enough for the vault to be locked, and
        // keys taken when it opened would be outdated.
        DerivedKeysPtr keys = auth ? auth->unlockedKeys() : DerivedKeysPtr();
        if (!vault || !keys)
            throw platform::WordedError("the vault is locked", platform::Words(u"Der Tresor ist gesperrt."_qs,
                                                                                u"The vault is locked."_qs));
        co_await vault->storeEntry(std::move(entry), std::move(keys));
    };
}

} // namespace

QCoro::Task<void> VaultList::addEntry()
{
    QPointer self(this);
    // Opening a form counts as activity, as a press in the list does.
    if (m_auth)
        m_auth->resetActivity();
    // The entry is listed once it is stored: the form stays until then.
    co_await EntryForm::show(this, std::nullopt, m_services.clipboard, m_services.clock, storeIn(m_vault, m_auth));
}

QCoro::Task<void> VaultList::editEntry(QString id)
{
    QPointer self(this);
    if (!m_vault || !m_vault->vault())
        co_return;
    // Looked up again by id, since the detail that asked holds only a copy and the entry may have
    // been removed meanwhile.
    std::optional<PasswordEntry> current = m_vault->vault()->findById(id);
    if (!current)
        co_return;
    if (m_auth)
        m_auth->resetActivity();
    const std::optional<PasswordEntry> entry = co_await EntryForm::show(
        this, std::move(current), m_services.clipboard, m_services.clock, storeIn(m_vault, m_auth));
    // The list may have been destroyed while the form was open, so `self` is tested before any
    // member is used. No entry means that nothing was saved.
    if (self && entry)
        rebuild();
}

HALVO_DIALOG_WAY({"deleteEntryDialog", "pwd-vaults", "vaultCard / entryRow / detailDelete", false, "unlocked vault"});
QCoro::Task<void> VaultList::deleteEntry(QString id)
{
    QPointer self(this);
    if (!m_vault || !m_vault->vault())
        co_return;
    // A copy, so the title in the question does not depend on the vault staying loaded.
    const std::optional<PasswordEntry> entry = m_vault->vault()->findById(id);
    if (!entry)
        co_return;
    if (m_auth)
        m_auth->resetActivity();
    const bool yes = co_await askVaultQuestion(this, u"deleteEntryDialog"_qs, u"Delete Entry"_qs,
                                               u"Delete \"%1\"? This cannot be undone."_qs.arg(entry->title),
                                               u"Cancel"_qs, u"Delete"_qs, true);
    // Everything is tested again, because the list, the controllers or the vault may have gone
    // while the question was open.
    if (!self || !yes || !m_auth || !m_vault)
        co_return;
    // Taken after the answer, not before the question: if the vault was locked in between, the
    // deletion ends here.
    DerivedKeysPtr keys = m_auth->unlockedKeys();
    if (!keys)
        co_return;
    QPointer<VaultController> vault = m_vault;
    const bool wasSelected = m_selectedId == id;
    // Cleared before the deletion, so that a rebuild during it no longer shows the entry that is
    // on its way out.
    if (wasSelected)
        m_selectedId.reset();
    co_await vault->deleteEntry(id, std::move(keys));
    // The selection was changed without a rebuild above, so the view is brought up to date here,
    // provided the list still exists.
    if (self && wasSelected)
        rebuild();
}

} // namespace halvo_pwd_manager
