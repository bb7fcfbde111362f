/*
 * Switches a widget's layout off for the lifetime of a scope object, then back on.
 */
#include "halvo_pluggable_ui/views/kit/layout_hold.h"

#include <QLayout>

namespace halvo_pluggable_ui {

LayoutHold::LayoutHold(QWidget *widget)
    : m_widget(widget)
{
    // A layout that was already off is not counted as held, so an inner hold does not release an
    // outer one.
    if (QLayout *layout = widget ? widget->layout() : nullptr; layout && layout->isEnabled()) {
        layout->setEnabled(false);
        m_held = true;
    }
}

LayoutHold::~LayoutHold()
{
    if (!m_held || !m_widget)
        return;
    if (QLayout *layout = m_widget->layout()) {
        layout->setEnabled(true);
        if (m_widget->isVisible())
            layout->activate();
    }
}

} // namespace halvo_pluggable_ui
