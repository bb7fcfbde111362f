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
    replace(FontPrefs{});
}

void FontPrefsService::replace(FontPrefs next)
{
    if (next == m_prefs)
        return;
    m_prefs = std::move(next);
    emit changed();
}

QCoro::Task<void> FontPrefsService::load()
{
    const QString userId = currentUserId();
    if (!allows(userId))
        co_return;
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    Json document;
    try {
        document = co_await client()->getUserPref(kFontPrefsKey, userId);
    } catch (...) {
        // No screen waits for this read (start-up applies the value to the
        // whole window): the value in force stays and the failure goes to
        // the log; a change on the font page stores the whole value again.
        if (!readFoundNothingStored())
            halvo_log::reportedFailure(u"kavra_app.font_prefs"_qs);
        co_return;
    }
    // Another user's value, or a value that no longer belongs to anyone.
    if (!ticket || currentUserId() != userId)
        co_return;
    if (!document.is_object() || document.empty())
        co_return;
    replace(FontPrefs::fromJson(document));
}

QCoro::Task<void> FontPrefsService::setFontFamily(std::optional<QString> family)
{
    FontPrefs next = m_prefs;
    next.fontFamily = std::move(family);
    replace(std::move(next));
    return save();
}

QCoro::Task<void> FontPrefsService::setTextScale(double scale)
{
    FontPrefs next = m_prefs;
    next.textScale = scale;
    replace(std::move(next));
    return save();
}

QCoro::Task<void> FontPrefsService::save()
{
    const QString userId = currentUserId();
    if (!allows(userId))
        co_return;
    co_await client()->putUserPref(kFontPrefsKey, m_prefs.toJson(), userId);
}

} // namespace halvo_ai_kavra_app
