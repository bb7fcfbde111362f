#pragma once

#include "chat_test_admin/services/captured_outcome.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "kavra_admin/views/fleet_widgets.h"
#include <QColor>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QVBoxLayout;

namespace chat_test_admin {

// A single-choice row of segments: exclusive checkable buttons, one per
// value, joined into one outlined strip.
class SegmentedControl : public QWidget
{
    Q_OBJECT
public:
    // `segments`: value and label, in order.
    SegmentedControl(const QList<QPair<QString, QString>> &segments, const QString &value, QWidget *parent = nullptr);

    QString value() const { return m_value; }
    QAbstractButton *button(const QString &value) const;

signals:
    // The user chose another segment.
    void valueChanged(const QString &value);

private:
    QString m_value;
    QList<QPair<QString, QAbstractButton *>> m_buttons;
    QButtonGroup *m_group = nullptr;
};

// The bar at the top of a chat-test screen: its title at the left; the
// screen adds its controls to row(). Where the controls leave the title too
// little room, it stands whole on a line of its own above them.
class ChatTestToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit ChatTestToolbar(const QString &title, QWidget *parent = nullptr);
    QHBoxLayout *row() const { return m_row; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTitle(int width);
    QVBoxLayout *m_column = nullptr;
    QHBoxLayout *m_row = nullptr;
    QLabel *m_title = nullptr;
};

// A small rounded chip with a short text (a chat mode, a tag).
QLabel *makeChatTestChip(const QString &text, QWidget *parent);
// The theme's outline colour, for muted texts.
QColor chatTestOutlineColor();
// A colour given as "#RRGGBB".
QColor chatTestColor(const QString &name);

} // namespace chat_test_admin

namespace chat_test_admin {

// The body of a list screen: the list in a load state whose empty text is
// muted, named `name`; Retry calls `retry`.
kavra_admin::FleetLoadState *makeChatTestLoadState(QWidget *owner, const QString &name, kavra_admin::FleetRowList *list,
                                                   const QString &emptyText, const std::function<void()> &retry);

// Where a list screen's loads stand; the load started last wins.
struct ChatTestLoad
{
    bool loading = true;
    std::optional<QString> error;
    halvo_pluggable_ui::LatestLoad loads;
};

// One load of `owner`'s list: marks it running and redraws, awaits `call()`,
// and unless a newer load started or the owner went, hands a value to `take`
// and redraws again; a failure is kept as text.
template <typename Call, typename Take, typename Redraw>
QCoro::Task<void> runChatTestLoad(QObject *owner, ChatTestLoad &load, Call call, Take take, Redraw redraw)
{
    const halvo_pluggable_ui::LoadTicket ticket = load.loads.start(owner);
    load.loading = true;
    load.error.reset();
    redraw();
    auto outcome = co_await captureOutcome(call());
    // Dropped when the screen is gone or a newer load has started.
    if (!ticket)
        co_return;
    load.loading = false;
    load.error = outcome.error;
    if (outcome.value)
        take(std::move(*outcome.value));
    redraw();
}

// Shows `load`'s state in `state` and, once loaded, a row per record.
template <typename Record, typename MakeRow>
void fillChatTestList(kavra_admin::FleetLoadState *state, kavra_admin::FleetRowList *list, const ChatTestLoad &load,
                      const QList<Record> &records, MakeRow makeRow)
{
    state->showState(load.loading, load.error, records.isEmpty());
    list->clear();
    if (!load.loading && !load.error) {
        for (const Record &record : records)
            list->addRow(makeRow(record, list->rows()));
    }
}

} // namespace chat_test_admin
