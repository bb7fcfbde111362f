#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QAbstractScrollArea;

namespace halvo_pluggable_ui {

// Pull-to-refresh for a scrolling list on the desktop: pulling past the top
// (the wheel or a touchpad scrolling up while the list is at its top, or a
// drag downwards that starts there) by more than a threshold, or F5 while
// the list has the focus, runs the refresh action once per pull.
class PullToRefresh final : public QObject
{
    Q_OBJECT
public:
    // The wheel distance past the top, in eighths of a degree (two notches).
    static constexpr int kWheelThreshold = 240;
    // The drag distance past the top, in pixels.
    static constexpr int kDragThreshold = 80;

    // Attaches to `area` (owned by it) and calls `onRefresh` for each pull.
    static PullToRefresh *install(QAbstractScrollArea *area, std::function<void()> onRefresh);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PullToRefresh(QAbstractScrollArea *area, std::function<void()> onRefresh);
    bool atTop() const;
    void trigger();

    QAbstractScrollArea *m_area;
    std::function<void()> m_onRefresh;
    int m_wheel = 0;
    bool m_wheelSpent = false;
    std::optional<int> m_dragStart;
    bool m_dragSpent = false;
};

} // namespace halvo_pluggable_ui
