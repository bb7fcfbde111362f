/*
 * Turns a pane's font size and colours into preference text and back, and keeps the auto-reload
 * flag beside them. save() writes either the session's entry or the shared one, and restore()
 * looks them up in that order, filling gaps from the style the caller passes in. Without a
 * preferences object the reads give the caller's style or false, and the writes do nothing.
 */
#include "kavra_admin/state/tmux_display_settings.h"

#include "platform/interfaces/preferences.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kavra_admin {

using halvo_base::Json;

namespace {

// Undoes the sRGB gamma of one channel (0 to 255) and gives 0 to 1, since luminance weights apply
// to linear light. Channels up to 10 take the straight segment: 10 / 255 is 0.0392, 11 / 255 is
// 0.0431.
double linearChannel(quint32 channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// A stored ARGB colour, when the member is an integer.
std::optional<quint32> colorMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    // Keeps the low 32 bits, so a colour stored as a signed number reads the same: -16777216 gives
    // 0xFF000000.
    return quint32(it->get<qint64>() & 0xFFFFFFFF);
}

} // namespace

Json TmuxDisplayStyle::toJson() const
{
    Json json = Json::object();
    json["fontSize"] = double(fontSize);
    json["fontColor"] = qint64(fontColor);
    json["bgColor"] = qint64(bgColor);
    return json;
}

bool checkMarkIsBlack(quint32 argb)
{
    const double l = 0.2126 * linearChannel((argb >> 16) & 0xFF) + 0.7152 * linearChannel((argb >> 8) & 0xFF)
                     + 0.0722 * linearChannel(argb & 0xFF);
    // The square passes 0.15 at a luminance of about 0.337. White gives 1.05 * 1.05 = 1.1025, so
    // the mark is black; black gives 0.0025, so it is white. Alpha plays no part.
    return (l + 0.05) * (l + 0.05) > 0.15;
}

TmuxDisplaySettings::TmuxDisplaySettings(std::shared_ptr<platform::Preferences> preferences)
    : m_preferences(std::move(preferences))
{
}

QString TmuxDisplaySettings::styleKeyForAgent(const QString &session)
{
    return kStyleKey + u'.' + session;
}

TmuxDisplayStyle TmuxDisplaySettings::restore(const QString &session, const TmuxDisplayStyle &current) const
{
    if (!m_preferences)
        return current;
    QString text = m_preferences->string(styleKeyForAgent(session));
    // Only an empty entry leads to the shared one. Text that does not parse to an object leaves
    // `object` empty, so the colours come from `current`.
    if (text.isEmpty())
        text = m_preferences->string(kStyleKey);
    Json object = Json::object();
    if (const std::optional<Json> parsed = halvo_base::parseJson(text.toUtf8()); parsed && parsed->is_object())
        object = *parsed;

    std::optional<double> storedSize;
    const QVariant sizeValue = m_preferences->value(kFontSizeKey);
    bool ok = false;
    if (const double size = sizeValue.toDouble(&ok); sizeValue.isValid() && ok)
        storedSize = size;

    TmuxDisplayStyle style = current;
    const auto size = object.find("fontSize");
    if (size != object.end() && size->is_number())
        style.fontSize = size->get<double>();
    else if (size == object.end() || size->is_null())
        style.fontSize = storedSize.value_or(current.fontSize);
    else
        return current;
    // Must come before the clamp, which would let NaN through because comparisons with it are
    // false, and would turn infinity into the largest size.
    if (!std::isfinite(style.fontSize))
        style.fontSize = current.fontSize;
    style.fontSize = std::clamp(style.fontSize, TmuxDisplayStyle::kMinFontSize, TmuxDisplayStyle::kMaxFontSize);
    style.fontColor = colorMember(object, "fontColor").value_or(current.fontColor);
    style.bgColor = colorMember(object, "bgColor").value_or(current.bgColor);
    return style;
}

void TmuxDisplaySettings::save(const TmuxDisplayStyle &style, const QString &session, bool applyToAll)
{
    if (!m_preferences)
        return;
    const QString text = QString::fromUtf8(halvo_base::dumpJson(style.toJson()));
    if (applyToAll) {
        // A session with an entry of its own still restores that one, as restore() looks there
        // first.
        m_preferences->setValue(kStyleKey, text);
        m_preferences->setValue(kFontSizeKey, style.fontSize);
    } else {
        m_preferences->setValue(styleKeyForAgent(session), text);
    }
}

bool TmuxDisplaySettings::autoReload() const
{
    return m_preferences && m_preferences->value(kAutoReloadKey, false).toBool();
}

void TmuxDisplaySettings::setAutoReload(bool on)
{
    if (m_preferences)
        m_preferences->setValue(kAutoReloadKey, on);
}

} // namespace kavra_admin
