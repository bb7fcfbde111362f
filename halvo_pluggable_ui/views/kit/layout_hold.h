#pragma once

#include <QPointer>
#include <QWidget>

namespace halvo_pluggable_ui {

// Holds a widget's layout off while the widget is put in place. A stack shows
// the page it adds first (and the page it switches to), and showing a widget
// works its layout out at once, at whatever size the widget has then, which
// before the window is shown is not the size it will have. Released, the
// layout is worked out straight away when the widget is on screen, else once,
// when the window shows it.
class LayoutHold
{
public:
    explicit LayoutHold(QWidget *widget);
    ~LayoutHold();
    LayoutHold(const LayoutHold &) = delete;
    LayoutHold &operator=(const LayoutHold &) = delete;

private:
    QPointer<QWidget> m_widget;
    bool m_held = false;
};

} // namespace halvo_pluggable_ui
