/*
 * Keeps the font preferences in force in memory and mirrors them to the user's document on the
 * fleet. A load and a user change both go through `replace`, which signals only real differences.
 * A setter replaces the value first and saves it afterwards, so views redraw without waiting for
 * the fleet. After a failed read the setters refuse to work until a later read succeeds or the
 * user changes.
 */
#include "halvo_ai_kavra_app/preferences/services/font_prefs_service.h"
#include "halvo_log/services/error_reporter.h"

#include "kavra_admin/services/kavra_api_client.h"

#include <QPointer>

namespace halvo_ai_kavra_app {

using halvo_base::Json;

namespace {

const QString kFontPrefsKey = QStringLiteral("font-prefs");

} // namespace

Json FontPrefs::toJson() const
{
    Json json = Json::object();
    json["textScale"] = textScale;
    if (fontFamily)
        json["fontFamily"] = halvo_base::toStdString(*fontFamily);
    return json;
}

FontPrefs FontPrefs::fromJson(const Json &json)
{
    FontPrefs prefs;
    prefs.textScale = halvo_base::readDouble(json, "textScale", 1.0);
    prefs.fontFamily = halvo_base::readOptionalString(json, "fontFamily");
    return prefs;
}

FontPrefsService::FontPrefsService(QObject *parent)
    : QObject(parent)
{
}

FontPrefsService &FontPrefsService::instance()
{
    static FontPrefsService service;
    return service;
}

void FontPrefsService::onUserChanged()
{
    m_loads.cancel();
    m_readFailed = false;
    replace(FontPrefs{});
}

void FontPrefsService::setReadFailed(bool failed)
{
    if (failed == m_readFailed)
        return;
    m_readFailed = failed;
    emit changed();
}

void FontPrefsService::replace(FontPrefs next)
{
    // Reading {"textScale": 1.0} over the defaults yields an equal value, so nothing is redrawn.
    if (next == m_prefs)
        return;
    m_prefs = std::move(next);
    emit changed();
}

QCoro::Task<void> FontPrefsService::load()
{
    // Held across the wait, so that the answer can be matched with whoever is signed in when it
    // arrives.
    const QString userId = currentUserId();
    if (!allows(userId))
        co_return;
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    Json document;
    try {
        document = co_await client()->getUserPref(kFontPrefsKey, userId);
    } catch (...) {
        // The value in force stays for drawing; it is not the user's, which
        // the font page says, and no change is stored over theirs.
        const bool nothingStored = readFoundNothingStored();
        if (!nothingStored)
            halvo_log::reportedFailure(u"kavra_app.font_prefs"_qs);
        if (ticket && currentUserId() == userId)
            setReadFailed(!nothingStored);
        co_return;
    }
    // Another user's value, or a value that no longer belongs to anyone.
    if (!ticket || currentUserId() != userId)
        co_return;
    // An empty document leaves the value alone but still counts as a successful read below.
    if (document.is_object() && !document.empty())
        replace(FontPrefs::fromJson(document));
    setReadFailed(false);
}

QCoro::Task<void> FontPrefsService::setFontFamily(std::optional<QString> family)
{
    if (m_readFailed)
        throw UserPrefNotRead(u"Deine Schrift-Einstellungen"_qs, u"Your font settings"_qs);
    // Edited as a copy, because `replace` compares it with `m_prefs`; a change made in place would
    // look equal and send no signal.
    FontPrefs next = m_prefs;
    next.fontFamily = std::move(family);
    replace(std::move(next));
    co_await save();
}

QCoro::Task<void> FontPrefsService::setTextScale(double scale)
{
    if (m_readFailed)
        throw UserPrefNotRead(u"Deine Schrift-Einstellungen"_qs, u"Your font settings"_qs);
    // The family in force is carried along, since `save` writes the whole document.
    FontPrefs next = m_prefs;
    next.textScale = scale;
    replace(std::move(next));
    co_await save();
}

QCoro::Task<void> FontPrefsService::save()
{
    // Without a user who may store, the change stays in memory only and the setter still succeeds.
    const QString userId = currentUserId();
    if (!allows(userId))
        co_return;
    co_await client()->putUserPref(kFontPrefsKey, m_prefs.toJson(), userId);
}

} // namespace halvo_ai_kavra_app
