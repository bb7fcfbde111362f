#pragma once

#include <QSizeF>
#include <QString>

namespace halvo_pluggable_ui {

enum class DeviceClass { mobile, tabletPortrait, tabletLandscape, desktop };
enum class InputType { touch, mouse };

// The device facts a plug-in may use to pick a view.
struct DeviceContext
{
    DeviceClass deviceClass = DeviceClass::desktop;
    QSizeF screenSize; // logical pixels
    InputType inputType = InputType::mouse;
    bool hasHardwareKeyboard = true;
    QString platform; // the operating system

    // The desktop client: always desktop, mouse and a hardware keyboard, on
    // a screen of the given size. Built afresh for every plug-in page.
    static DeviceContext of(const QSizeF &screenSize);

    // "DeviceContext(class=DeviceClass.desktop, platform=linux,
    // size=1280x800, input=InputType.mouse, hwKeyboard=true)"
    QString toString() const;
    bool operator==(const DeviceContext &) const = default;
};

} // namespace halvo_pluggable_ui
