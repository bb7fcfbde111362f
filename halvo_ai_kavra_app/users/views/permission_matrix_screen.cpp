/*
 * Shows the grid of roles against permissions and the audit log of one user, as two widgets that
 * rebuild their whole column from member state. In both, fetch() clears the earlier failure,
 * draws, awaits the API client, keeps the result only if its load ticket still holds, then draws
 * again and emits loaded(). A failure view offers a retry, which comes back through fetchSoon().
 * The matrix screen also writes: a flipped switch changes the matrix in memory and marks it dirty,
 * and save() sends the matrix whole.
 */
#include "halvo_ai_kavra_app/users/views/permission_matrix_screen.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_ai_kavra_app/home/views/home_style.h"
#include "halvo_ai_kavra_app/users/views/user_widgets.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::shellScheme;

PermissionMatrixScreen::PermissionMatrixScreen(UserScreenServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(u"permissionMatrixScreen"_qs);
    halvo_pluggable_ui::PageBar *bar = halvo_pluggable_ui::setUpPage(this, u"Rollen & Rechte"_qs);
    m_save = new UserSaveAction(u"matrixSave"_qs);
    bar->addAction(m_save);
    // save() is a coroutine and the slot cannot await it, so it runs detached. It turns away a
    // click itself while nothing is dirty or a save is under way.
    connect(m_save, &UserSaveAction::clicked, this, [this] { halvo_log::runDetached(save()); });
    m_column = addHomeScrollBody(this, m_body, QMargins(16, 16, 16, 24));
    m_column->setSpacing(16);
    // m_save and m_column must be set by now, since showBody() writes to both and fetch() calls it
    // again before its first await.
    showBody();
    halvo_log::runDetached(fetch());
}

QAbstractButton *PermissionMatrixScreen::cellSwitch(const QString &role, const QString &permission) const
{
    // The switches share one object name, so a cell is told apart by the two properties that
    // showBody() puts on it. Look the switch up again after a showBody(), which builds new ones.
    for (auto *cell : findChildren<QAbstractButton *>(u"matrixCell"_qs)) {
        if (cell->property("role").toString() == role && cell->property("permission").toString() == permission)
            return cell;
    }
    return nullptr;
}

QCoro::Task<void> PermissionMatrixScreen::fetch()
{
    // The load has to start before the draw below and finish before the one at the end, because
    // showBody() chooses the spinner by loading(), which asks m_loads.
    halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    // This copy lives in the coroutine's frame, so the call does not need the screen's own member
    // while it waits.
    const auto client = m_services.client;
    m_loadFailure.reset();
    showBody();
    std::optional<PermissionMatrix> matrix;
    std::optional<halvo_log::CaughtError> failure;
    try {
        const halvo_base::Json answer = co_await client->getPermissionMatrix();
        // Reading the answer sits inside the try as well, so an answer that makes it throw ends in
        // the same failure view as a failed call.
        matrix = PermissionMatrix::fromAnswer(answer);
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    // Since the await only locals have been written. If the ticket tests false, the result is
    // dropped here without touching a member or emitting loaded().
    if (!ticket)
        co_return;
    ticket.finish();
    m_loadFailure = std::move(failure);
    // A failed load leaves the earlier matrix in place; showBody() hides it behind the failure
    // view for as long as m_loadFailure is set.
    if (matrix)
        m_matrix = std::move(*matrix);
    showBody();
    emit loaded();
}

void PermissionMatrixScreen::fetchSoon()
{
    // fetch() clears the column at once, and with it the failure view whose retry is still being
    // handled. The zero timer lets that handler return to the event loop first, and with `this` as
    // its context it does nothing once the screen is gone.
    QTimer::singleShot(0, this, [this] { halvo_log::runDetached(fetch()); });
}

void PermissionMatrixScreen::updateSaveAction()
{
    // The first value is true only with unsaved edits and no save running. Edits made during a
    // save therefore give (false, true), and (true, false) once it has ended.
    m_save->setState(m_dirty && !m_saving, m_saving);
}

void PermissionMatrixScreen::showBody()
{
    updateSaveAction();
    clearHomeLayout(m_column);
    const auto &scheme = shellScheme();
    // The order of the tests matters: a running load wins over a failure, and a failure wins over
    // the table, which would otherwise show the matrix of an earlier load or an empty one.
    if (loading()) {
        addHomeCentered(m_column, homeSpinner(m_body));
        return;
    }
    if (m_loadFailure) {
        m_column->addWidget(userLoadFailure(u"Matrix konnte nicht geladen werden."_qs, *m_loadFailure,
                                            u"permissions.load"_qs, [this] { fetchSoon(); },
                                            m_services.clipboard, m_body));
        return;
    }
    auto *note = homeSmallLabel(
        u"Definiert was jede Rolle DARF. Hinweis: noch nicht enforced — Editor + Modell; Durchsetzung folgt separat."_qs,
        scheme.outline, m_body, true);
    note->setObjectName(u"matrixNote"_qs);
    m_column->addWidget(note);

    // The table scrolls sideways when it is wider than the screen.
    auto *sideways = new QScrollArea(m_body);
    sideways->setObjectName(u"matrixTableScroll"_qs);
    sideways->setFrameShape(QFrame::NoFrame);
    sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideways->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The table keeps its own width instead of being fitted to the viewport; with resizing on, it
    // would be stretched or squeezed along with the window.
    sideways->setWidgetResizable(false);
    // It has no parent yet: setWidget() below hands it to the scroll area, which owns it from then
    // on.
    auto *table = new QWidget;
    table->setObjectName(u"matrixTable"_qs);
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(10);
    auto *roleHead = homeSmallLabel(u"Rolle"_qs, scheme.onSurfaceVariant, table);
    QFont headFont = roleHead->font();
    headFont.setPixelSize(11);
    headFont.setWeight(QFont::DemiBold);
    roleHead->setFont(headFont);
    grid->addWidget(roleHead, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
    // Row 0 holds the heads, row 1 the rule, and the roles start at row 2; column 0 names the role
    // and the permissions start at column 1. With three permissions the rule spans four columns,
    // and the first role's switch for the third permission sits at row 2, column 3.
    for (int p = 0; p < m_matrix.permissions.size(); ++p) {
        auto *head = homeSmallLabel(m_matrix.permissions.at(p), scheme.onSurfaceVariant, table);
        QFont font = head->font();
        font.setPixelSize(11);
        head->setFont(font);
        grid->addWidget(head, 0, p + 1, Qt::AlignHCenter | Qt::AlignBottom);
    }
    auto *rule = new QFrame(table);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(u"color: %1;"_qs.arg(scheme.outlineVariant.name()));
    grid->addWidget(rule, 1, 0, 1, int(m_matrix.permissions.size()) + 1);
    for (int r = 0; r < m_matrix.roles.size(); ++r) {
        const QString role = m_matrix.roles.at(r);
        grid->addWidget(new RoleBadge(role, table), r + 2, 0, Qt::AlignLeft | Qt::AlignVCenter);
        for (int p = 0; p < m_matrix.permissions.size(); ++p) {
            const QString permission = m_matrix.permissions.at(p);
            auto *cell = new halvo_pluggable_ui::ToggleSwitch(table);
            cell->setObjectName(u"matrixCell"_qs);
            cell->setProperty("role", role);
            cell->setProperty("permission", permission);
            cell->setAccessibleName(role + u" · "_qs + permission);
            // Set before `toggled` is connected, so filling the grid does not count as an edit or
            // make the matrix dirty.
            cell->setChecked(m_matrix.value(role, permission));
            // The role and permission are captured as copies because the lambda runs long after
            // this loop. It updates the save action alone and does not rebuild the grid, so the
            // switch being flipped is not destroyed under its own signal.
            connect(cell, &QAbstractButton::toggled, this, [this, role, permission](bool on) {
                m_matrix.set(role, permission, on);
                m_dirty = true;
                ++m_edits;
                updateSaveAction();
            });
            grid->addWidget(cell, r + 2, p + 1, Qt::AlignCenter);
        }
    }
    // With resizing off, the scroll area does not size its widget, so the table takes its hinted
    // size here.
    table->adjustSize();
    sideways->setWidget(table);
    // The vertical bar is switched off, so the area must be tall enough for the whole table and
    // the horizontal bar, or the last row would be cut off. A table of 300 and a bar of 15 give
    // 315.
    sideways->setMinimumHeight(table->sizeHint().height() + sideways->horizontalScrollBar()->sizeHint().height());
    m_column->addWidget(sideways);
    m_column->addStretch(1);
}

QCoro::Task<void> PermissionMatrixScreen::save()
{
    if (m_saving || !m_dirty)
        co_return;
    QPointer self(this);
    const auto client = m_services.client;
    // The body and the edit count are taken together, with no await between them, so editsSent
    // stands for just the state that is sent.
    const halvo_base::Json body = m_matrix.toJson();
    const quint64 editsSent = m_edits;
    m_saving = true;
    updateSaveAction();
    QCoro::Task<halvo_base::Json> call = client->savePermissionMatrix(body);
    const std::optional<halvo_log::CaughtError> failure = co_await userCallFailure(std::move(call));
    // The screen may have been deleted during the wait, so this test comes before the first use of
    // a member.
    if (!self)
        co_return;
    m_saving = false;
    // m_dirty stays true after a failure, so the edits are kept and the save action can be used
    // again. saveFinished() goes out before the error is shown, as showing it is awaited too.
    if (failure) {
        updateSaveAction();
        emit saveFinished();
        co_await halvo_log_views::logAndShowError(this, m_services.clipboard, u"Speichern fehlgeschlagen."_qs,
                                                  *failure, u"permissions.save"_qs);
        co_return;
    }
    // A switch flipped while the save ran is not in what was saved.
    m_dirty = m_edits != editsSent;
    updateSaveAction();
    halvo_pluggable_ui::MessageBar::show(this, u"Gespeichert"_qs);
    emit saveFinished();
}

UserAuditLogTab::UserAuditLogTab(UserScreenServices services, QString slug, const halvo_base::Clock &clock,
                                 QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_slug(std::move(slug))
    , m_clock(clock)
{
    // The clock is held by reference and read whenever the rows are drawn, so one passed in must
    // outlive the tab.
    setObjectName(u"userAuditLogTab"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_column = addHomeScrollBody(this, m_body, QMargins(16, 8, 16, 16));
    m_column->setSpacing(0);
    halvo_log::runDetached(fetch());
}

QCoro::Task<void> UserAuditLogTab::fetch()
{
    halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    const auto client = m_services.client;
    const QString slug = m_slug;
    m_loadFailure.reset();
    showEntries();
    std::optional<QList<UserAuditEntry>> entries;
    std::optional<halvo_log::CaughtError> failure;
    try {
        const QList<halvo_base::Json> answer = co_await client->getUserAuditLog(slug);
        // The entries gather in a local list, so if one of them throws, the whole answer becomes a
        // failure and no partial log is shown.
        QList<UserAuditEntry> list;
        for (const halvo_base::Json &entry : answer)
            list.append(UserAuditEntry::fromJson(entry));
        entries = std::move(list);
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    if (!ticket)
        co_return;
    ticket.finish();
    // A failed load leaves m_entries without a value. The retry then clears the failure, finds no
    // entries and draws the spinner.
    m_entries = std::move(entries);
    m_loadFailure = std::move(failure);
    showEntries();
    emit loaded();
}

void UserAuditLogTab::fetchSoon()
{
    QTimer::singleShot(0, this, [this] { halvo_log::runDetached(fetch()); });
}

void UserAuditLogTab::showEntries()
{
    clearHomeLayout(m_column);
    const auto &scheme = shellScheme();
    if (m_loadFailure) {
        m_column->addWidget(userLoadFailure(u"Audit-Log konnte nicht geladen werden."_qs, *m_loadFailure,
                                            u"user.audit_log"_qs, [this] { fetchSoon(); },
                                            m_services.clipboard, m_body));
        return;
    }
    if (!m_entries) {
        addHomeCentered(m_column, homeSpinner(m_body));
        return;
    }
    // "No changes" only after a load that found none.
    if (m_entries->isEmpty()) {
        auto *text = userMutedText(u"Keine Änderungen aufgezeichnet."_qs, m_body);
        text->setObjectName(u"auditEmpty"_qs);
        addHomeCentered(m_column, text);
        return;
    }
    for (qsizetype i = 0; i < m_entries->size(); ++i) {
        const UserAuditEntry &entry = m_entries->at(i);
        // The divider goes above a row and is left out for the first, so three entries get two
        // dividers.
        if (i > 0) {
            auto *divider = new QFrame(m_body);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(u"color: %1;"_qs.arg(scheme.outlineVariant.name()));
            m_column->addWidget(divider);
        }
        auto *row = new QWidget(m_body);
        row->setObjectName(u"auditRow"_qs);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 8, 4, 8);
        line->setSpacing(14);
        auto *icon = new QLabel(row);
        icon->setObjectName(entry.isPassword() ? u"auditIconPassword"_qs : u"auditIconEdit"_qs);
        icon->setFont(halvo_pluggable_ui::materialIconFont(22));
        icon->setText(halvo_pluggable_ui::materialIconText(entry.isPassword() ? MaterialIcon("lock_reset")
                                                                             : MaterialIcon("edit_note")));
        QPalette palette = icon->palette();
        palette.setColor(QPalette::WindowText, scheme.primary);
        icon->setPalette(palette);
        line->addWidget(icon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new QLabel(entry.title(), row);
        title->setObjectName(u"auditTitle"_qs);
        // The title is built from recorded data; as plain text, markup in it is shown literally
        // and not rendered.
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        texts->addWidget(title);
        auto *subtitle = homeSmallLabel(entry.subtitle(m_clock), scheme.outline, row);
        subtitle->setObjectName(u"auditSubtitle"_qs);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        m_column->addWidget(row);
    }
    m_column->addStretch(1);
}

} // namespace halvo_ai_kavra_app
