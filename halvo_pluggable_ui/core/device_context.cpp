/*
 * Builds the fixed desktop description of the device, in which only the screen size varies, and
 * formats a description as one line of text. The two local helpers supply the enumerator names for
 * that line.
 */
#include "halvo_pluggable_ui/core/device_context.h"

#include <cmath>

namespace halvo_pluggable_ui {

namespace {

QString className(DeviceClass value)
{
    switch (value) {
    case DeviceClass::mobile: return QStringLiteral("mobile");
    case DeviceClass::tabletPortrait: return QStringLiteral("tabletPortrait");
    case DeviceClass::tabletLandscape: return QStringLiteral("tabletLandscape");
    case DeviceClass::desktop: return QStringLiteral("desktop");
    }
    // Reached only by a value outside the enumerators; it gives an empty name.
    return {};
}

QString inputName(InputType value)
{
    return value == InputType::touch ? QStringLiteral("touch") : QStringLiteral("mouse");
}

} // namespace

DeviceContext DeviceContext::of(const QSizeF &screenSize)
{
    return DeviceContext{DeviceClass::desktop, screenSize, InputType::mouse, true, QStringLiteral("linux")};
}

QString DeviceContext::toString() const
{
    // Sizes round to whole pixels, halves away from zero: 1279.5 prints as 1280. The texts go in
    // through one arg() call, so a "%1" inside platform is not substituted again.
    return QStringLiteral("DeviceContext(class=DeviceClass.%1, platform=%2, size=%3x%4, input=InputType.%5, hwKeyboard=%6)")
        .arg(className(deviceClass), platform, QString::number(qint64(std::llround(screenSize.width()))),
             QString::number(qint64(std::llround(screenSize.height()))), inputName(inputType),
             hasHardwareKeyboard ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace halvo_pluggable_ui
