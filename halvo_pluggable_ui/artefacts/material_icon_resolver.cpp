#include "halvo_pluggable_ui/artefacts/material_icon_resolver.h"

#include <array>

namespace halvo_pluggable_ui {

namespace {

struct NamedIcon
{
    QStringView name;
    MaterialIcon icon;
};

// The icon font ships the filled style only: an "_outlined" name shows the
// font's outline glyph where it has one (mic_none, play_circle_outline,
// notifications_none) and the filled glyph otherwise.
constexpr std::array kSnapshotIcons = {
    NamedIcon{u"dns", MaterialIcon("dns")},
    NamedIcon{u"dns_outlined", MaterialIcon("dns")},
    NamedIcon{u"article", MaterialIcon("article")},
    NamedIcon{u"article_outlined", MaterialIcon("article")},
    NamedIcon{u"search", MaterialIcon("search")},
    NamedIcon{u"timeline", MaterialIcon("timeline")},
    NamedIcon{u"timeline_outlined", MaterialIcon("timeline")},
    NamedIcon{u"history", MaterialIcon("history")},
    NamedIcon{u"history_outlined", MaterialIcon("history")},
    NamedIcon{u"bar_chart", MaterialIcon("bar_chart")},
    NamedIcon{u"bar_chart_outlined", MaterialIcon("bar_chart")},
    NamedIcon{u"analytics", MaterialIcon("analytics")},
    NamedIcon{u"analytics_outlined", MaterialIcon("analytics")},
    NamedIcon{u"list_alt", MaterialIcon("list_alt")},
    NamedIcon{u"list_alt_outlined", MaterialIcon("list_alt")},
    NamedIcon{u"feedback", MaterialIcon("feedback")},
    NamedIcon{u"feedback_outlined", MaterialIcon("feedback")},
    NamedIcon{u"rate_review", MaterialIcon("rate_review")},
    NamedIcon{u"bug_report", MaterialIcon("bug_report")},
    NamedIcon{u"bug_report_outlined", MaterialIcon("bug_report")},
    NamedIcon{u"settings_outlined", MaterialIcon("settings")},
    NamedIcon{u"grid_view", MaterialIcon("grid_view")},
    NamedIcon{u"mic", MaterialIcon("mic")},
    NamedIcon{u"mic_outlined", MaterialIcon("mic_none")},
    NamedIcon{u"voice_chat", MaterialIcon("voice_chat")},
    NamedIcon{u"computer", MaterialIcon("computer")},
    NamedIcon{u"computer_outlined", MaterialIcon("computer")},
    NamedIcon{u"schedule", MaterialIcon("schedule")},
    NamedIcon{u"schedule_outlined", MaterialIcon("schedule")},
    NamedIcon{u"hub", MaterialIcon("hub")},
    NamedIcon{u"approval", MaterialIcon("approval")},
    NamedIcon{u"approval_outlined", MaterialIcon("approval")},
    NamedIcon{u"smart_toy", MaterialIcon("smart_toy")},
    NamedIcon{u"smart_toy_outlined", MaterialIcon("smart_toy")},
    NamedIcon{u"key", MaterialIcon("key")},
    NamedIcon{u"key_outlined", MaterialIcon("key")},
    NamedIcon{u"dashboard", MaterialIcon("dashboard")},
    NamedIcon{u"dashboard_outlined", MaterialIcon("dashboard")},
    NamedIcon{u"lock", MaterialIcon("lock")},
    NamedIcon{u"lock_outline", MaterialIcon("lock_outline")},
    NamedIcon{u"lock_open", MaterialIcon("lock_open")},
    NamedIcon{u"lock_open_outlined", MaterialIcon("lock_open")},
    NamedIcon{u"vpn_key", MaterialIcon("vpn_key")},
    NamedIcon{u"shield", MaterialIcon("shield")},
    NamedIcon{u"shield_outlined", MaterialIcon("shield")},
    NamedIcon{u"fact_check", MaterialIcon("fact_check")},
    NamedIcon{u"fact_check_outlined", MaterialIcon("fact_check")},
    NamedIcon{u"auto_awesome", MaterialIcon("auto_awesome")},
    NamedIcon{u"auto_awesome_outlined", MaterialIcon("auto_awesome")},
    NamedIcon{u"play_circle", MaterialIcon("play_circle")},
    NamedIcon{u"play_circle_outlined", MaterialIcon("play_circle_outline")},
    NamedIcon{u"description", MaterialIcon("description")},
    NamedIcon{u"description_outlined", MaterialIcon("description")},
    NamedIcon{u"record_voice_over", MaterialIcon("record_voice_over")},
    NamedIcon{u"record_voice_over_outlined", MaterialIcon("record_voice_over")},
    NamedIcon{u"notifications_active", MaterialIcon("notifications_active")},
    NamedIcon{u"notifications", MaterialIcon("notifications")},
    NamedIcon{u"notifications_outlined", MaterialIcon("notifications_none")},
    NamedIcon{u"inbox", MaterialIcon("inbox")},
    NamedIcon{u"inbox_outlined", MaterialIcon("inbox")},
    NamedIcon{u"warning_amber", MaterialIcon("warning_amber")},
    NamedIcon{u"warning_amber_outlined", MaterialIcon("warning_amber")},
    NamedIcon{u"summarize", MaterialIcon("summarize")},
    NamedIcon{u"summarize_outlined", MaterialIcon("summarize")},
    NamedIcon{u"tune", MaterialIcon("tune")},
    NamedIcon{u"tune_outlined", MaterialIcon("tune")},
    NamedIcon{u"event_available", MaterialIcon("event_available")},
    NamedIcon{u"event_available_outlined", MaterialIcon("event_available")},
    NamedIcon{u"stacked_line_chart", MaterialIcon("stacked_line_chart")},
    NamedIcon{u"stacked_line_chart_outlined", MaterialIcon("stacked_line_chart")},
    NamedIcon{u"people_outline", MaterialIcon("people_outline")},
    NamedIcon{u"menu_book", MaterialIcon("menu_book")},
    NamedIcon{u"menu_book_outlined", MaterialIcon("menu_book")},
    NamedIcon{u"home", MaterialIcon("home")},
    NamedIcon{u"home_outlined", MaterialIcon("home")},
    NamedIcon{u"settings", MaterialIcon("settings")},
    NamedIcon{u"apps", MaterialIcon("apps")},
    NamedIcon{u"extension", MaterialIcon("extension")},
    NamedIcon{u"build", MaterialIcon("build")},
    NamedIcon{u"folder", MaterialIcon("folder")},
    NamedIcon{u"chat", MaterialIcon("chat")},
    NamedIcon{u"people", MaterialIcon("people")},
    NamedIcon{u"admin_panel_settings", MaterialIcon("admin_panel_settings")},
};

} // namespace

std::optional<MaterialIcon> defaultMaterialIconResolver(QStringView name)
{
    for (const NamedIcon &entry : kSnapshotIcons) {
        if (entry.name == name)
            return entry.icon;
    }
    return std::nullopt;
}

} // namespace halvo_pluggable_ui
