/*
 * Keeps a list in step with its loading, error, empty or filled state for the screens derived from
 * it. A subclass calls setUpList() before anything that redraws, since the list and state view are
 * null until then. Its load() goes through fetch(), which draws the loading and error states but
 * leaves a success to the subclass: it stores the answer and then calls redraw().
 */
#include "grants_admin/views/grants_list_screen.h"

#include "grants_admin/views/grants_widgets.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"

#include <QTimer>
#include <QVBoxLayout>

namespace grants_admin {

GrantsListScreen::GrantsListScreen(std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent)
    : QWidget(parent)
    , m_clipboard(std::move(clipboard))
{
}

void GrantsListScreen::setUpList(const QString &name, halvo_pluggable_ui::LoadStateView::Empty empty,
                                 const QMargins &margins, int spacing, bool divided)
{
    m_divided = divided;
    m_list = new halvo_pluggable_ui::RowList(name, this);
    // Margins and spacing take effect only if the rows sit in a vertical box layout; otherwise
    // they are ignored.
    if (auto *rows = qobject_cast<QVBoxLayout *>(m_list->rows()->layout())) {
        rows->setContentsMargins(margins);
        rows->setSpacing(spacing);
    }
    m_state = new halvo_pluggable_ui::LoadStateView(m_list, std::move(empty), this);
    m_state->setObjectName(name + u"State"_qs);
    connect(m_state, &halvo_pluggable_ui::LoadStateView::retryRequested, this, &GrantsListScreen::reload);
}

void GrantsListScreen::loadSoon()
{
    QTimer::singleShot(0, this, &GrantsListScreen::reload);
}

void GrantsListScreen::reload()
{
    halvo_log::runDetached(load());
}

void GrantsListScreen::showFailure(const QString &text)
{
    // Cancelling first keeps a load still under way from replacing this message when it ends.
    m_loads.cancel();
    m_loading = false;
    m_error = text;
    redraw();
}

void GrantsListScreen::redraw()
{
    if (m_loading) {
        m_state->showLoading();
    } else if (m_error) {
        m_state->showError(*m_error);
    } else {
        // The old rows are cleared before makeRows() builds new ones, so a redraw never adds to
        // the previous list.
        m_list->clear();
        const QList<QWidget *> rows = makeRows(m_list->rows());
        for (QWidget *row : rows) {
            // The divider goes in front of every row but the first: three rows get two dividers.
            if (m_divided && row != rows.first())
                m_list->addRow(grantsDivider(m_list->rows()));
            m_list->addRow(row);
        }
        if (rows.isEmpty())
            m_state->showEmpty();
        else
            m_state->showContent();
    }
    stateShown();
}

QCoro::Task<void> GrantsListScreen::settle(QCoro::Task<void> action, QString done, QString failure, QString tag,
                                           halvo_base::Json extra)
{
    QPointer<GrantsListScreen> self(this);
    std::optional<halvo_log::CaughtError> error;
    try {
        co_await std::move(action);
    } catch (...) {
        // Kept for later, because co_await is not allowed inside a catch block.
        error = halvo_log::CaughtError::current();
    }
    if (!self)
        co_return;
    if (error) {
        co_await halvo_log_views::logAndShowError(this, m_clipboard, failure, *error, tag, std::nullopt, extra);
        co_return;
    }
    halvo_pluggable_ui::MessageBar::show(this, done);
    reload();
}

} // namespace grants_admin
