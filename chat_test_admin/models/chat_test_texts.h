#pragma once

#include "chat_test_admin/models/test_definition.h"
#include "chat_test_admin/models/test_run.h"
#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace chat_test_admin {

// The first `limit` characters and "..." when the text is longer; else the
// text itself.
QString cutWithDots(const QString &text, qsizetype limit);

// The chat modes a definition can target, in the order the create dialog
// offers them, with their short chip labels.
const QList<QPair<QString, QString>> &chatModeChips();
// "Legacy", "RT Text", "Voice"; any other mode as it stands.
QString chatModeChipLabel(const QString &mode);
// "Legacy Text", "Realtime Text", "Realtime Voice"; any other as it stands.
QString chatModeDisplay(const QString &mode);

// The language filters of the definitions and TTS cache screens: value and
// segment label, "all" first.
const QList<QPair<QString, QString>> &localeSegments();
// The value of a filter for a request: nothing for "all".
std::optional<QString> filterValue(const QString &filter);

// Language, "content: <id>" and the tags joined with ", ", joined with " · ".
QString definitionSubtitle(const TestDefinition &definition);
// "mic" for voice, else "bolt" for realtime text, else "chat_bubble_outline".
QString definitionIconName(const TestDefinition &definition);

// The run's "test_title", else its id.
QString runTitle(const TestRun &run);
// The first 16 characters of "created_at" with every "T" made a blank.
QString runCreatedDisplay(const TestRun &run);
// Mode, language, status, duration (when known) and creation time.
QString runSubtitle(const TestRun &run);

// "User", "Assistant", "System", "Tool"; any other direction as it stands.
QString directionLabel(const QString &direction);

// The modes selected in the create dialog, in the order they were chosen;
// the last one cannot be taken away.
class ChatModeSelection
{
public:
    const QStringList &modes() const { return m_modes; }
    bool contains(const QString &mode) const { return m_modes.contains(mode); }
    // Adds or removes the mode; answers whether it is selected afterwards.
    bool toggle(const QString &mode);

private:
    QStringList m_modes{u"legacy_text"_qs};
};

// The body of a new definition: nothing when the title is empty (a title
// of blanks is a title). "content_id" and "coverage_intent" only when not
// empty; everything as typed.
std::optional<halvo_base::Json> createDefinitionBody(const QString &title, const QString &contentId,
                                                     const QString &language, const QStringList &modes,
                                                     const QString &coverageIntent);

} // namespace chat_test_admin

namespace chat_test_admin {

// Colours that carry meaning on the run detail, as "#RRGGBB".
// Bubble backgrounds: user #BBDEFB, assistant #C8E6C9, system #FFE0B2, any
// other direction #F5F5F5. Dots: user #2196F3, assistant #4CAF50, any other
// #FF9800.
QString eventBubbleColorName(const QString &direction);
QString eventDotColorName(const QString &direction);
// Green #4CAF50 from 0.8, orange #FF9800 from 0.5, red #F44336 below.
QString scoreColorName(double score);
// The score times ten with one decimal: 0.85 gives "8.5".
QString scoreValueText(double score);

} // namespace chat_test_admin
