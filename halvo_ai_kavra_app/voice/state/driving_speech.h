#pragma once

#include <QString>

namespace halvo_pluggable_ui {
struct ChatMessage;
}

namespace halvo_ai_kavra_app {

// Markdown reduced to what is worth saying: a link becomes its text, runs of
// * ` _ # > ~ go, white space is folded and trimmed.
QString stripMarkdownForSpeech(const QString &markdown);
// The worker behind a bubble's "sender" ("worker-data_sync" → "data sync");
// empty without a worker or delegated sender.
QString spokenSenderName(const QString &sender);
// What the driving mode says for an agent bubble: the stripped content,
// led by "<name> arbeitet: " (working) or "<name>: " (awareness).
QString drivingSpeechText(const halvo_pluggable_ui::ChatMessage &message);
// Not the user's own and with content.
bool isReadableBubble(const halvo_pluggable_ui::ChatMessage &message);
// The first `n` characters and "…" when the text is longer.
QString cutText(const QString &text, int n);

} // namespace halvo_ai_kavra_app
