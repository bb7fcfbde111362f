#pragma once

#include "halvo_ai_kavra_app/preferences/services/user_pref_access.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace halvo_ai_kavra_app {

// How the user wants text drawn: a scale for all text and a font family
// (none for the system font).
struct FontPrefs
{
    double textScale = 1.0;
    std::optional<QString> fontFamily;

    bool operator==(const FontPrefs &) const = default;

    // {"textScale", "fontFamily"}; the family only when set.
    halvo_base::Json toJson() const;
    // A missing or mistyped scale is 1.0, a missing family none.
    static FontPrefs fromJson(const halvo_base::Json &json);
};

// The user's font preferences, kept in their "font-prefs" document on the
// fleet. The current value is what the whole client draws with: views read
// `prefs()` and follow `changed()`. Reading and storing never fail towards
// the caller.
class FontPrefsService : public QObject, protected UserPrefAccess
{
    Q_OBJECT

public:
    explicit FontPrefsService(QObject *parent = nullptr);

    // The process-wide service that start-up configures.
    static FontPrefsService &instance();

    // Given the fleet client and the getter of the signed-in user's id.
    using UserPrefAccess::configure;
    // Start-up calls this when the signed-in user changes or signs out: the
    // value goes back to the defaults, reads still in flight are dropped.
    void onUserChanged();

    const FontPrefs &prefs() const { return m_prefs; }
    // The last read of the user's value failed: `prefs()` is not theirs.
    bool readFailed() const { return m_readFailed; }

    // Reads the user's stored preferences into the current value; an empty
    // document keeps the value, a failure marks it as not read.
    QCoro::Task<void> load();
    // Change one field at once and store the whole value; fails when it could
    // not be stored (the value stays, the next change stores it again) and,
    // changing nothing, when the user's value could not be read.
    QCoro::Task<void> setFontFamily(std::optional<QString> family);
    QCoro::Task<void> setTextScale(double scale);

signals:
    void changed();

private:
    void replace(FontPrefs next);
    QCoro::Task<void> save();

    void setReadFailed(bool failed);

    FontPrefs m_prefs;
    bool m_readFailed = false;
    halvo_pluggable_ui::LatestLoad m_loads;
};

} // namespace halvo_ai_kavra_app
