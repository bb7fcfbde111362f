#pragma once

#include "halvo_pluggable_ui/views/kit/screen_language.h"

#include "halvo_base/json/json_reader.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace platform {
class Clipboard;
}

namespace grants_admin {

// What the grants screens share: a list that loads into a state view
// (loading, error, empty, rows), one load counting at a time (a load
// overtaken by a later one, or finishing after the screen went, is
// dropped), and actions that tell their outcome and load again.
class GrantsListScreen : public QWidget
{
    Q_OBJECT
public:
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }

    virtual QCoro::Task<void> load() = 0;

protected:
    GrantsListScreen(std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent);

    // The list and its state view; place stateView() in the layout. Rows of
    // `divided` lists get a thin line between them.
    void setUpList(const QString &name, halvo_pluggable_ui::LoadStateView::Empty empty, const QMargins &margins,
                   int spacing, bool divided);
    halvo_pluggable_ui::LoadStateView *stateView() const { return m_state; }
    halvo_pluggable_ui::RowList *list() const { return m_list; }
    // Loads on the next turn, once the view sits on its page, whose language
    // a failure speaks.
    void loadSoon();
    void reload();
    // Shows `text` in place of the list, as a failed load would.
    void showFailure(const QString &text);

    // Shows the state; the rows come from makeRows.
    void redraw();
    virtual QList<QWidget *> makeRows(QWidget *parent) = 0;
    // After every redraw (toolbars that follow the state).
    virtual void stateShown() {}

    // Runs one load: the answer, or nothing when it failed (the error is then
    // shown in place, once, and, with a `failure` message, logged under
    // `tag`) or was dropped.
    template <typename T>
    QCoro::Task<std::optional<T>> fetch(QCoro::Task<T> task, QString failure, QString tag);

    // Runs an action: on success the message bar `done` and a new load; on
    // failure the error dialog (`failure`, `tag`, `extra`). The list stays.
    QCoro::Task<void> settle(QCoro::Task<void> action, QString done, QString failure, QString tag,
                             halvo_base::Json extra = halvo_base::Json::object());

    std::shared_ptr<platform::Clipboard> m_clipboard;

private:
    bool m_loading = true;
    std::optional<QString> m_error;
    halvo_pluggable_ui::LatestLoad m_loads;
    bool m_divided = false;
    halvo_pluggable_ui::RowList *m_list = nullptr;
    halvo_pluggable_ui::LoadStateView *m_state = nullptr;
};

template <typename T>
QCoro::Task<std::optional<T>> GrantsListScreen::fetch(QCoro::Task<T> task, QString failure, QString tag)
{
    const halvo_pluggable_ui::LoadTicket mine = m_loads.start(this);
    m_loading = true;
    m_error.reset();
    redraw();
    std::optional<T> answer;
    std::optional<halvo_log::CaughtError> error;
    try {
        answer = co_await std::move(task);
    } catch (...) {
        error = halvo_log::CaughtError::current();
    }
    if (!mine)
        co_return std::nullopt;
    m_loading = false;
    if (!error)
        co_return answer;
    // Said once, where it happened: in place of the list, with its retry;
    // the failure goes to the log.
    m_error = error->shownWords(halvo_pluggable_ui::screenLanguage(this));
    if (!failure.isEmpty())
        halvo_log::reportedFailure(*error, tag, failure, halvo_pluggable_ui::screenLanguage(this));
    redraw();
    co_return std::nullopt;
}

} // namespace grants_admin
