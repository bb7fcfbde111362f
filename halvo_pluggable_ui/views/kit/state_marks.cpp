#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include <QWidget>

namespace halvo_pluggable_ui {
namespace {

constexpr const char *kFailureDisplay = "halvoFailureDisplay";
constexpr const char *kLiveStatus = "halvoLiveStatus";

} // namespace

void markAsFailureDisplay(QWidget *display)
{
    if (display)
        display->setProperty(kFailureDisplay, true);
}

bool isFailureDisplay(const QWidget *widget)
{
    return widget && widget->property(kFailureDisplay).toBool();
}

void markAsLiveStatus(QWidget *indicator)
{
    if (indicator)
        indicator->setProperty(kLiveStatus, true);
}

bool isLiveStatus(const QWidget *widget)
{
    return widget && widget->property(kLiveStatus).toBool();
}

} // namespace halvo_pluggable_ui
