/*
 * Shows the administration's users as a searchable list and opens one user as a detail page. Both
 * screens load in coroutines: they take a load ticket, ask the client, keep either the result or
 * the failure, and redraw from those members alone. The list decides whether the signed-in user is
 * an administrator and hands that flag to the detail page, where it controls tabs and buttons. A
 * detail page remembers whether anything changed and reports it once, from its destructor, upon
 * which the list loads again. Code after a wait first checks that its screen is still there.
 */
#include "halvo_ai_kavra_app/users/views/user_list_screen.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_ai_kavra_app/home/views/home_style.h"
#include "halvo_ai_kavra_app/users/views/permission_matrix_screen.h"
#include "halvo_ai_kavra_app/users/views/user_widgets.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::cssColor;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::shellScheme;

namespace {

// Builds a wrapping label with a size in pixels and a weight; the dialog, the detail page and the
// list's title share it.
QLabel *userDetailText(const QString &text, int pixels, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel guesses the format by default, so a display name such as "<b>Eva</b>" would be drawn
    // as markup. Plain text shows it as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

// A muted label in a column 80 wide and the value as selectable monospace.
QWidget *userKeyValue(const QString &key, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    // The key becomes part of the object name, which tells the rows apart: "userKv:Slug" and
    // "userKv:User-ID".
    row->setObjectName(u"userKv:"_qs + key);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QLabel *label = homeSmallLabel(key, shellScheme().outline, row);
    label->setFixedWidth(80);
    line->addWidget(label, 0, Qt::AlignVCenter);
    auto *text = new QLabel(value, row);
    text->setObjectName(u"userKvValue"_qs);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    text->setFont(mono);
    line->addWidget(text, 1);
    return row;
}

// The names repeat the object names of the dialog, of the detail screen and of the button that
// leads here.
HALVO_DIALOG_WAY({"deactivateDialog", "page:userDetailScreen", "userDeactivate"});
// Asks before a deactivation; dismissing the dialog answers no.
QCoro::Task<bool> confirmUserDeactivation(QWidget *parent, QString displayName)
{
    // The parent can be destroyed while the dialog is open. This pointer then turns null, and the
    // answer below becomes no.
    QPointer<QWidget> owner(parent);
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(u"deactivateDialog"_qs);
    dialog->setWindowTitle(u"Benutzer deaktivieren?"_qs);
    dialog->setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    column->addWidget(userDetailText(u"Benutzer deaktivieren?"_qs, 20, QFont::Normal, dialog));
    QLabel *question = userDetailText(displayName + u" wird auf inactive gesetzt (soft-delete, reaktivierbar)."_qs, 14,
                                      QFont::Normal, dialog);
    question->setObjectName(u"deactivateQuestion"_qs);
    question->setMinimumWidth(340);
    column->addWidget(question);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"Abbrechen"_qs, dialog);
    cancel->setObjectName(u"deactivateCancel"_qs);
    cancel->setFlat(true);
    buttons->addWidget(cancel);
    QPushButton *confirm = halvo_pluggable_ui::makeFilledButton(u"deactivateConfirm"_qs, MaterialIcon("person_off"),
                                                                u"Deaktivieren"_qs, dialog);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // The dialog is a child of the parent and dies with it, so the pointer has to be tested after
    // the wait before it is used.
    QPointer<QDialog> guard(dialog);
    dialog->open();
    halvo_pluggable_ui::makeSafeAnswerDefault(cancel);
    const std::optional<int> answer = co_await halvo_pluggable_ui::DialogFinished{dialog};
    if (guard)
        guard->deleteLater();
    // An empty answer compares unequal to Accepted. Only a confirmed dialog whose parent still
    // exists gives yes, so the caller can deactivate on true without another question.
    co_return owner && answer == QDialog::Accepted;
}

} // namespace

// ---- detail ----------------------------------------------------------------

UserDetailScreen::UserDetailScreen(UserScreenServices services, QString slug, bool admin, bool self,
                                   const halvo_base::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_slug(std::move(slug))
    , m_admin(admin)
    , m_self(self)
    , m_clock(clock)
{
    setObjectName(u"userDetailScreen"_qs);
    halvo_pluggable_ui::setUpPage(this, u"Benutzer"_qs);
    // The cast relies on setUpPage() having given this widget a QVBoxLayout, so that call has to
    // come first.
    auto *page = static_cast<QVBoxLayout *>(layout());
    // The tab bar exists only for an administrator. Later code tests m_tabs, not m_admin, to know
    // whether there is an audit page.
    if (m_admin) {
        m_tabs = new QTabBar(this);
        m_tabs->setObjectName(u"userDetailTabs"_qs);
        m_tabs->addTab(u"Detail"_qs);
        m_tabs->addTab(u"Audit-Log"_qs);
        m_tabs->setExpanding(false);
        m_tabs->setDrawBase(false);
        // Tabs that are not selected carry a transparent border of the same 2px, so the text does
        // not move when the selection does.
        m_tabs->setStyleSheet(u"QTabBar { border-bottom: 1px solid %1; }"
                              " QTabBar::tab { background: transparent; border: none; border-bottom: 2px solid transparent;"
                              " padding: 10px 20px; color: %2; }"
                              " QTabBar::tab:selected { color: %3; border-bottom: 2px solid %3; }"_qs.arg(
                                  cssColor(shellScheme().outlineVariant), cssColor(shellScheme().onSurfaceVariant),
                                  cssColor(shellScheme().primary)));
        page->addWidget(m_tabs);
    }
    m_pages = new QStackedWidget(this);
    page->addWidget(m_pages, 1);
    auto *scroll = new QScrollArea(m_pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget;
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(20, 20, 20, 24);
    m_column->setSpacing(14);
    scroll->setWidget(halvo_pluggable_ui::readableMeasure(m_body));
    // Loading, the failure of the load with its retry, or the detail.
    m_state = new halvo_pluggable_ui::LoadStateView(scroll, {}, m_pages);
    m_state->setObjectName(u"userDetailState"_qs);
    connect(m_state, &halvo_pluggable_ui::LoadStateView::retryRequested, this,
            [this] { halvo_log::runDetached(load()); });
    // The state view has to be page 0 and the audit page page 1, in the order of the tabs: the tab
    // index is used directly as the page index, and showDetail() fetches the audit page as widget
    // 1.
    m_pages->addWidget(m_state);
    if (m_tabs) {
        auto *auditPage = new QWidget(m_pages);
        auditPage->setObjectName(u"userAuditPage"_qs);
        auto *auditColumn = new QVBoxLayout(auditPage);
        auditColumn->setContentsMargins(0, 0, 0, 0);
        m_pages->addWidget(auditPage);
        connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    }
    // With no user and no failure yet this draws the loading state, so the page is not blank
    // before the first answer.
    showDetail();
    halvo_log::runDetached(load());
}

// Reporting from the destructor covers every way the page can be closed. A receiver gets only the
// flag and must not use the screen, which is already being destroyed.
UserDetailScreen::~UserDetailScreen()
{
    emit finished(m_changed);
}

// Fetches the user and redraws. The result is collected in locals first; members are written only
// after the wait, once the ticket has been tested.
QCoro::Task<void> UserDetailScreen::load()
{
    halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    // Copies in the coroutine's frame: the shared pointer keeps the client alive and the slug
    // stays valid during the request, even if the screen goes away meanwhile.
    const auto client = m_services.client;
    const QString slug = m_slug;
    m_failure.reset();
    // A user shown stays while it loads again.
    if (!m_user)
        showDetail();
    std::optional<KavraUser> user;
    std::optional<halvo_log::CaughtError> failure;
    // An answer that fromJson() rejects with an exception is handled like a failed request,
    // because both calls stand in the same try block.
    try {
        const halvo_base::Json answer = co_await client->getUser(slug);
        user = KavraUser::fromJson(answer);
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    // Nothing of this object may be touched before this test, since the screen may no longer exist
    // after the wait.
    if (!ticket)
        co_return;
    // Has to come before showDetail(), which builds the audit tab only when loading() is false.
    ticket.finish();
    // After a failure the local is empty, so this also drops the user shown so far and
    // showDetail() draws the error instead of old data.
    m_user = std::move(user);
    if (failure) {
        halvo_log::reportedFailure(*failure, u"user.load"_qs, u"Konnte Benutzer nicht laden."_qs);
        m_failure = std::move(failure);
    }
    showDetail();
    emit loaded();
}

// Rebuilds the whole page from m_user, m_failure and the load state; no widget is updated in
// place. Whoever changes those members calls this afterwards. Pointers to widgets in the column do
// not survive a call.
void UserDetailScreen::showDetail()
{
    clearHomeLayout(m_column);
    const auto &scheme = shellScheme();
    // The change history goes with the user it was loaded for.
    if (m_tabs) {
        QWidget *auditPage = m_pages->widget(1);
        if (m_audit) {
            // Deletion waits for the event loop, so the old tab is hidden at once to keep it from
            // showing beside its successor.
            m_audit->hide();
            m_audit->deleteLater();
            m_audit = nullptr;
        }
        // Each finished load that brought a user gets a new audit tab, so one left from before a
        // status change is not kept.
        if (m_user && !loading()) {
            m_audit = new UserAuditLogTab(m_services, m_user->slug, m_clock, auditPage);
            auditPage->layout()->addWidget(m_audit);
        }
    }
    // Without a user there is either a failure to show or a load to wait for. Both end here,
    // before the code below dereferences m_user.
    if (!m_user) {
        if (m_failure)
            m_state->showError(halvo_log::failureMessage(u"Konnte Benutzer nicht laden."_qs, *m_failure,
                                                         halvo_pluggable_ui::screenLanguage(this)));
        else
            m_state->showLoading();
        return;
    }
    m_state->showContent();
    const KavraUser &user = *m_user;

    // Header: avatar, name, e-mail, last activity and the status chip.
    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    header->addWidget(new UserAvatar(user, 56, 20, m_body), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *name = userDetailText(user.displayName, 22, QFont::Normal, m_body);
    name->setObjectName(u"userDetailName"_qs);
    names->addWidget(name);
    if (user.email) {
        auto *email = homeSmallLabel(*user.email, scheme.outline, m_body, true);
        email->setObjectName(u"userDetailEmail"_qs);
        QFont font = email->font();
        font.setPixelSize(14);
        email->setFont(font);
        names->addWidget(email);
    }
    if (user.lastActivity) {
        auto *active = homeSmallLabel(u"Aktiv "_qs + humanizeAgo(user.lastActivity, m_clock), scheme.outline, m_body);
        active->setObjectName(u"userDetailActivity"_qs);
        names->addWidget(active);
    }
    header->addLayout(names, 1);
    auto *chip = new QLabel(user.isActive() ? u"aktiv"_qs : u"inaktiv"_qs, m_body);
    chip->setObjectName(u"userStatusChip"_qs);
    const QColor green = QColor::fromRgba(kUserActiveColor);
    chip->setStyleSheet(u"QLabel#userStatusChip { background: %1; color: %2; border-radius: 8px; padding: 4px 12px; }"_qs.arg(
        cssColor(user.isActive() ? homeTint(green, 0.14) : scheme.surfaceContainerHighest),
        cssColor(user.isActive() ? green : scheme.onSurfaceVariant)));
    header->addWidget(chip, 0, Qt::AlignTop);
    m_column->addLayout(header);

    m_column->addWidget(userKeyValue(u"Slug"_qs, user.slug, m_body));
    if (user.userId)
        m_column->addWidget(userKeyValue(u"User-ID"_qs, *user.userId, m_body));

    m_column->addWidget(userDetailText(u"Rollen"_qs, 15, QFont::DemiBold, m_body));
    // A user without roles gets a dash, so the heading above does not stand over an empty space.
    if (user.roles.isEmpty()) {
        auto *none = homeSmallLabel(u"—"_qs, scheme.outline, m_body);
        none->setObjectName(u"userNoRoles"_qs);
        m_column->addWidget(none);
    } else {
        m_column->addWidget(roleBadgeRow(user.roles, m_body));
    }

    // Readers without edit rights get a note in place of the buttons. The stretch keeps the
    // content at the top, as the one at the end does for the full page.
    if (!canEdit()) {
        auto *readOnly = homeSmallLabel(u"Nur Lesezugriff (keine Admin-Rolle)."_qs, scheme.outline, m_body, true);
        readOnly->setObjectName(u"userReadOnly"_qs);
        m_column->addWidget(readOnly);
        m_column->addStretch(1);
        return;
    }
    m_column->addSpacing(6);
    // Puts a button in a row of its own; the stretch after it keeps the button at its natural
    // width on the left.
    const auto addButton = [this](QPushButton *button) {
        auto *row = new QHBoxLayout;
        row->addWidget(button);
        row->addStretch(1);
        m_column->addLayout(row);
        button->setEnabled(!m_acting);
    };
    QPushButton *edit = halvo_pluggable_ui::makeFilledButton(
        u"userEdit"_qs, MaterialIcon("edit"), m_admin ? u"Bearbeiten"_qs : u"Mein Profil bearbeiten"_qs, m_body);
    connect(edit, &QPushButton::clicked, this, &UserDetailScreen::openEdit);
    addButton(edit);
    QPushButton *password = halvo_pluggable_ui::makeOutlinedButton(u"userPassword"_qs, MaterialIcon("lock_reset"),
                                                                   u"Passwort setzen / ändern"_qs, m_body);
    connect(password, &QPushButton::clicked, this, &UserDetailScreen::openPassword);
    addButton(password);
    // The status can be changed only by an administrator. Someone editing their own profile gets
    // the two buttons above and no more. An active user is offered deactivation, any other
    // reactivation.
    if (m_admin) {
        if (user.isActive()) {
            QPushButton *off = halvo_pluggable_ui::makeOutlinedButton(u"userDeactivate"_qs, MaterialIcon("person_off"),
                                                                      u"Deaktivieren"_qs, m_body);
            off->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("person_off"), scheme.error, 18));
            // The rule is appended to the button's own style sheet, so the outlined look stays and
            // only the colours change. The one argument fills both places of %1.
            off->setStyleSheet(off->styleSheet() + u" QPushButton#userDeactivate { color: %1; border-color: %1; }"_qs.arg(
                                                       cssColor(scheme.error)));
            connect(off, &QPushButton::clicked, this, [this] { halvo_log::runDetached(deactivate()); });
            addButton(off);
        } else {
            QPushButton *on = halvo_pluggable_ui::makeOutlinedButton(u"userReactivate"_qs, MaterialIcon("person"),
                                                                     u"Reaktivieren"_qs, m_body);
            connect(on, &QPushButton::clicked, this, [this] { halvo_log::runDetached(reactivate()); });
            addButton(on);
        }
    }
    m_column->addStretch(1);
}

HALVO_PAGE_WAY({"userFormScreen", "page:userDetailScreen", "userEdit"});
// Opens the form with a copy of the user. Anyone but an administrator gets it in self-service
// mode, which allows only the display name to be edited.
void UserDetailScreen::openEdit()
{
    if (!m_user)
        return;
    auto *form = new UserFormScreen(m_services, m_user, !m_admin);
    // The flag is set before the reload, so the list hears of the change even if the reload fails
    // or the page is closed first.
    connect(form, &UserFormScreen::saved, this, [this] {
        m_changed = true;
        halvo_log::runDetached(load());
    });
    halvo_pluggable_ui::pushPage(this, form);
}

HALVO_PAGE_WAY({"passwordResetScreen", "page:userDetailScreen", "userPassword"});
// The password screen reports nothing back and m_changed stays as it is: a new password alters
// nothing that this page or the list shows.
void UserDetailScreen::openPassword()
{
    if (!m_user)
        return;
    halvo_pluggable_ui::pushPage(this, new PasswordResetScreen(m_services, m_user->slug, m_user->displayName));
}

// Asks first, then sends the call through changeStatus(). The guard is tested before the question
// and again after it, because the screen or its state can change while the dialog is open.
QCoro::Task<void> UserDetailScreen::deactivate()
{
    if (!m_user || m_acting)
        co_return;
    QPointer self(this);
    const QString displayName = m_user->displayName;
    const bool yes = co_await confirmUserDeactivation(this, displayName);
    // The order matters: m_acting is a member and may be read only once self is known to be alive.
    if (!self || !yes || m_acting)
        co_return;
    QCoro::Task<halvo_base::Json> call = m_services.client->deactivateUser(m_slug);
    co_await changeStatus(std::move(call), u"Deaktivieren fehlgeschlagen."_qs, u"user.deactivate"_qs);
}

// Sets the user active again by a patch. Unlike deactivate() it does not ask first.
QCoro::Task<void> UserDetailScreen::reactivate()
{
    if (!m_user || m_acting)
        co_return;
    // A named local lives in the coroutine's frame until changeStatus() is done, so the body
    // outlasts the request whichever way the client takes it.
    const halvo_base::Json body = reactivateUserBody();
    QCoro::Task<halvo_base::Json> call = m_services.client->patchUser(m_slug, body);
    co_await changeStatus(std::move(call), u"Reaktivieren fehlgeschlagen."_qs, u"user.reactivate"_qs);
}

// The shared end of both status changes: waits for the call, then either shows the caller's
// failure message or reloads. The new status is not guessed here; it comes from the server with
// load().
QCoro::Task<void> UserDetailScreen::changeStatus(QCoro::Task<halvo_base::Json> call, QString failureMessage,
                                                 QString tag)
{
    QPointer self(this);
    // Set before the wait, so that a second click finds it and returns at the start of
    // deactivate() or reactivate().
    m_acting = true;
    const std::optional<halvo_log::CaughtError> failure = co_await userCallFailure(std::move(call));
    if (!self)
        co_return;
    // Cleared before the error dialog and before the reload, so the buttons that showDetail()
    // builds after the reload are enabled.
    m_acting = false;
    if (failure) {
        // A failed call leaves m_user and m_changed alone: the page keeps showing the user as
        // before and closing it causes no reload of the list on this account.
        co_await halvo_log_views::logAndShowError(this, m_services.clipboard, failureMessage, *failure, tag);
        co_return;
    }
    m_changed = true;
    co_await load();
}

// ---- list ------------------------------------------------------------------

UserListScreen::UserListScreen(UserScreenServices services, std::optional<QString> signedInUserId,
                               const halvo_base::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_signedInUserId(std::move(signedInUserId))
    , m_clock(clock)
{
    setObjectName(u"userListScreen"_qs);
    const auto &scheme = shellScheme();
    halvo_pluggable_ui::fillBackground(this, scheme.surface);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The screen's own bar: the title or the search field, and the actions.
    auto *bar = new QFrame(this);
    bar->setObjectName(u"userListBar"_qs);
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(4);
    m_title = userDetailText(u"Benutzer"_qs, 20, QFont::Normal, bar);
    m_title->setObjectName(u"userListTitle"_qs);
    m_title->setWordWrap(false);
    // Title and search field both have stretch 1, and updateBar() shows only one of them, so they
    // take turns in the same space.
    row->addWidget(m_title, 1);
    m_search = new QLineEdit(bar);
    m_search->setObjectName(u"userSearch"_qs);
    m_search->setPlaceholderText(u"Suche Name / E-Mail / Slug…"_qs);
    m_search->setFrame(false);
    m_search->setAccessibleName(u"Suche"_qs);
    QFont searchFont = m_search->font();
    searchFont.setPixelSize(18);
    m_search->setFont(searchFont);
    m_search->hide();
    // Escape in the search field leaves the search.
    halvo_pluggable_ui::markAsSearchField(m_search);
    // The result tells whether the step was used: true only if a search was open and has now been
    // closed.
    halvo_pluggable_ui::setBackStep(m_search, [this] {
        if (!m_searching)
            return false;
        setSearching(false);
        return true;
    });
    row->addWidget(m_search, 1);
    // Typing filters the users already loaded and sends no request.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_searchText = text;
        showList();
    });
    const auto iconButton = [&](const QString &name, MaterialIcon icon, const QString &tooltip) {
        QToolButton *button = halvo_pluggable_ui::makeIconButton(name, icon, tooltip, {}, 24, bar);
        halvo_pluggable_ui::styleShellIconButton(button);
        row->addWidget(button);
        return button;
    };
    m_searchButton = iconButton(u"userSearchOpen"_qs, MaterialIcon("search"), u"Suchen"_qs);
    m_matrixButton = iconButton(u"userMatrixOpen"_qs, MaterialIcon("shield"), u"Rollen & Rechte"_qs);
    m_closeSearch = iconButton(u"userSearchClose"_qs, MaterialIcon("close"), u"Suche schließen"_qs);
    connect(m_searchButton, &QToolButton::clicked, this, [this] { setSearching(true); });
    connect(m_closeSearch, &QToolButton::clicked, this, [this] { setSearching(false); });
    connect(m_matrixButton, &QToolButton::clicked, this, &UserListScreen::openMatrix);
    column->addWidget(bar);
    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(u"color: %1;"_qs.arg(scheme.outlineVariant.name()));
    column->addWidget(rule);

    m_list = new halvo_pluggable_ui::RowList(u"userListRows"_qs, this);
    m_list->setObjectName(u"userList"_qs);
    // Loading, the failure of the latest load with its retry, "no users"
    // only after a load that succeeded with none, else the list.
    m_state = new halvo_pluggable_ui::LoadStateView(m_list, {u"Noch keine Benutzer."_qs, std::nullopt, {}, {}}, this);
    m_state->setObjectName(u"userListState"_qs);
    connect(m_state, &halvo_pluggable_ui::LoadStateView::retryRequested, this,
            [this] { halvo_log::runDetached(refresh()); });
    column->addWidget(m_state, 1);
    halvo_pluggable_ui::PullToRefresh::install(m_list, [this] { halvo_log::runDetached(refresh()); });
    // The platform's standard refresh key, F5 on Windows for example, does the same as pulling the
    // list down.
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    connect(reload, &QShortcut::activated, this, [this] { halvo_log::runDetached(refresh()); });

    // The button is a child of the screen but in no layout: it floats over the list, and
    // placeNewButton() has to position it.
    m_newButton = halvo_pluggable_ui::makeFilledButton(u"userCreate"_qs, MaterialIcon("person_add"), u"Neu"_qs, this);
    m_newButton->setMinimumHeight(48);
    m_newButton->adjustSize();
    connect(m_newButton, &QPushButton::clicked, this, &UserListScreen::openCreate);

    updateBar();
    showList();
    // The list takes the keyboard first, not the search button.
    m_list->setFocusPolicy(Qt::StrongFocus);
    // The zero timer sets the focus once the event loop runs, after this constructor. With the
    // list as context object the call is dropped if the list is gone by then.
    QTimer::singleShot(0, m_list, [list = m_list] { list->setFocus(Qt::OtherFocusReason); });
    halvo_log::runDetached(refresh());
}

// The users that pass the current search text; an empty list as long as no load has succeeded.
QList<KavraUser> UserListScreen::shownUsers() const
{
    return m_users ? filterUsers(*m_users, m_searchText) : QList<KavraUser>{};
}

// Loads all users and works out the admin flag from the same answer. Retry, pull, shortcut, a
// saved new user and a changed detail page all come through here.
QCoro::Task<void> UserListScreen::refresh()
{
    halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    const auto client = m_services.client;
    // The old failure goes first; with the load started, showList() then switches to the loading
    // state.
    m_failure.reset();
    showList();
    std::optional<QList<KavraUser>> users;
    std::optional<halvo_log::CaughtError> failure;
    try {
        const QList<halvo_base::Json> answer = co_await client->listUsers();
        users = usersFromList(answer);
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    // As in the detail's load(), no member may be touched before this test, and finish() has to
    // precede showList(), which would otherwise stop at its loading branch.
    if (!ticket)
        co_return;
    ticket.finish();
    if (failure) {
        // The admin flag keeps the value of the last load that succeeded.
        halvo_log::reportedFailure(*failure, u"user.list"_qs, u"Benutzer konnten nicht geladen werden."_qs);
        // The users of the last good load stay in m_users too, but showList() tests the failure
        // first and shows the error instead of them.
        m_failure = std::move(failure);
    } else {
        // Reads the list before the next line moves it away; the two lines cannot be swapped.
        m_admin = adminFlagFor(*users, m_signedInUserId);
        m_users = std::move(users);
    }
    // A load can change the admin flag, and with it which buttons may be seen.
    updateBar();
    showList();
    emit loaded();
}

void UserListScreen::setSearching(bool on)
{
    m_searching = on;
    // Clearing a field that has text emits textChanged, which empties m_searchText and brings back
    // the full list. Leaving the search therefore also ends the filter.
    if (!on)
        m_search->clear();
    updateBar();
    if (on)
        m_search->setFocus(Qt::OtherFocusReason);
}

// Derives the visibility of the bar and of "Neu" from m_searching and m_admin, so it has to run
// after either changes. The role matrix needs an administrator and no open search; "Neu" needs
// only the administrator.
void UserListScreen::updateBar()
{
    m_title->setVisible(!m_searching);
    m_search->setVisible(m_searching);
    m_searchButton->setVisible(!m_searching);
    m_matrixButton->setVisible(!m_searching && m_admin);
    m_closeSearch->setVisible(m_searching);
    m_newButton->setVisible(m_admin);
    placeNewButton();
}

// Keeps the button 24 pixels from the right and bottom edges. In a screen of 800 by 600, a button
// of 100 by 48 goes to x = 800 - 100 - 24 = 676 and y = 600 - 48 - 24 = 528.
void UserListScreen::placeNewButton()
{
    m_newButton->adjustSize();
    m_newButton->move(width() - m_newButton->width() - 24, height() - m_newButton->height() - 24);
    // The button overlaps its sibling, the list's state view, and has to be above it to be seen
    // and clicked.
    m_newButton->raise();
}

void UserListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNewButton();
}

// Picks one state, in this order: loading, failure, no users, no matches, cards. The order is the
// rule: users of an earlier load can still be there during a load or after a failure, and must not
// hide either.
void UserListScreen::showList()
{
    if (loading()) {
        m_state->showLoading();
        return;
    }
    if (m_failure) {
        m_state->showError(halvo_log::failureMessage(u"Benutzer konnten nicht geladen werden."_qs, *m_failure,
                                                     halvo_pluggable_ui::screenLanguage(this)));
        return;
    }
    if (!m_users || m_users->isEmpty()) {
        m_state->showEmpty();
        return;
    }
    m_state->showContent();
    m_list->clear();
    QWidget *rows = m_list->rows();
    const auto centred = [&](QWidget *content) {
        auto *holder = new QWidget(rows);
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(24, 48, 24, 48);
        box->addWidget(content, 0, halvo_pluggable_ui::centringOf(content));
        m_list->addRow(holder);
    };
    const QList<KavraUser> shown = shownUsers();
    // Users exist but the search matches none. This message is a row in the list, apart from the
    // state for a load that brought no users.
    if (shown.isEmpty()) {
        auto *empty = userMutedText(u"Keine Treffer für „"_qs + m_searchText + u"\"."_qs, rows);
        empty->setObjectName(u"userListEmpty"_qs);
        centred(empty);
        return;
    }
    for (const KavraUser &user : shown) {
        auto *holder = new QWidget(rows);
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(16, 5, 16, 5);
        auto *card = new UserCard(user, m_clock, holder);
        box->addWidget(card);
        // The lambda holds its own copy of the user, because the list it came from is a local and
        // m_users can be replaced by a later load.
        connect(card, &UserCard::clicked, this, [this, user] { openUser(user); });
        m_list->addRow(holder);
    }
    // Room below the last card, so that "Neu" covers none.
    auto *room = new QWidget(rows);
    // At its minimum height the button and its margin take 48 + 24 = 72 pixels, so 88 leaves 16
    // between it and the last card once scrolled to the end.
    room->setFixedHeight(88);
    m_list->addRow(room);
}

HALVO_PAGE_WAY({"userDetailScreen", "user-management", "userCard"});
// Opens the detail page with the admin flag as it stands at the click; a later refresh does not
// alter a page already open.
void UserListScreen::openUser(const KavraUser &user)
{
    // Both ids have to be present. Two missing ids would compare equal as optionals, and a
    // stranger would then count as the signed-in user.
    const bool self = user.userId && m_signedInUserId && *user.userId == *m_signedInUserId;
    auto *detail = new UserDetailScreen(m_services, user.slug, m_admin, self, m_clock);
    QPointer<UserListScreen> list(this);
    // The signal comes from the page's destructor, possibly while the list is being destroyed as
    // well, hence the guarded pointer. An unchanged page causes no request.
    connect(detail, &UserDetailScreen::finished, this, [list](bool changed) {
        if (list && changed)
            halvo_log::runDetached(list->refresh());
    });
    halvo_pluggable_ui::pushPage(this, detail);
}

HALVO_PAGE_WAY({"userFormScreen", "user-management", "userCreate"});
// Passing no user makes the form create one, and self-service is off, so all fields are open. Each
// successful save reloads the list.
void UserListScreen::openCreate()
{
    auto *form = new UserFormScreen(m_services, std::nullopt, false);
    connect(form, &UserFormScreen::saved, this, [this] { halvo_log::runDetached(refresh()); });
    halvo_pluggable_ui::pushPage(this, form);
}

HALVO_PAGE_WAY({"permissionMatrixScreen", "user-management", "userMatrixOpen"});
// Nothing is connected here: the list does not reload when the matrix page closes.
void UserListScreen::openMatrix()
{
    halvo_pluggable_ui::pushPage(this, new PermissionMatrixScreen(m_services));
}

} // namespace halvo_ai_kavra_app
