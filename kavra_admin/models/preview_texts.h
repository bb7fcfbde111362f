#pragma once

#include "kavra_admin/models/preview_ports_snapshot.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavra_admin {

// How a preview body shows a listener's content: in the web view, or itself
// from the host's raw content.
enum class PreviewRenderer { web, markdown, svg, image, text };

// Decided on the mime type exactly as given (case and parameters count):
// no type, "text/html", or a type outside text/ and image/ go to the web
// view; "text/markdown" is markdown, "image/svg+xml" SVG, other image/ types
// images, every other text/ type plain text. So "text/markdown;
// charset=utf-8" shows as plain text.
PreviewRenderer previewRendererFor(const std::optional<QString> &mime);
inline bool useNativeRenderer(const std::optional<QString> &mime)
{
    return previewRendererFor(mime) != PreviewRenderer::web;
}

// The key under which a body's view is kept: a new key builds a fresh view.
// Every key but the web view's carries the reload counter.
QString previewViewKey(const QString &prefix, PreviewRenderer renderer, const QString &hostname, int counter);

// Splits a byte stream into lines: each byte is one character (no
// multi-byte decoding); a line ends at a line feed and loses its trailing
// white space, carriage return included; what is left at the end of the
// stream comes out untrimmed when it is not empty. A line longer than
// `maxLineChars` keeps its head only: the rest up to its line feed is dropped
// as it arrives, so a host that never ends a line cannot fill the memory.
class PreviewLineSplitter
{
public:
    static constexpr qsizetype maxLineChars = 64 * 1024;

    QStringList feed(const QByteArray &chunk);
    std::optional<QString> finish();
    // What waits for its line feed.
    qsizetype bufferedChars() const { return m_buffer.size(); }

private:
    QString m_buffer;
    bool m_dropping = false;
};

// How much of what a preview page posts through its bridge is logged: each
// message cut to `maxChars` (with "…"), and at most `maxPerWindow` messages
// in any `windowMs`; what is over is counted and named by the next message
// that gets through. A page cannot flood the central log.
class PreviewBridgeLogLimiter
{
public:
    static constexpr qsizetype maxChars = 2048;
    static constexpr int maxPerWindow = 10;
    static constexpr qint64 windowMs = 10'000;

    // The text to log for a message posted at `nowMs`, or nothing.
    std::optional<QString> admit(const QString &message, qint64 nowMs);
    // Messages not logged since the last one that was.
    int dropped() const { return m_dropped; }

private:
    qint64 m_windowStart = 0;
    int m_inWindow = 0;
    int m_dropped = 0;
    bool m_started = false;
};

// Whether a line of the host's event stream says its content changed: a
// "data:" line, or any line naming "changed" or "modified"; comment lines
// (":") never do.
bool isPreviewChangeSignal(const QString &line);

// "1 active preview", "0 active previews", "3 active previews".
QString activePreviewsText(qsizetype count);
// "auto-close 4:07" for 247 seconds left, "expired" once the time has passed.
QString previewExpiryText(qint64 remainingMsecs);

// The host pattern of the preview slots: the slot number, with at least two
// digits, takes the place of "{slot}".
QString defaultPreviewHostPattern();
QString previewSlotHost(const QString &pattern, int slot);
// The pattern as the empty previews screen names it ("0N" for the number).
QString previewPatternHint(const QString &pattern);
QString twoDigitSlot(int slot);

// One position of a preview-port pool.
struct PreviewSlot
{
    int number = 0;
    int port = 0;
    QString hostname;
    std::optional<PreviewPortListener> listener; // the last one on the port
};

// The slots of the pool from slot 0 up; none when the last port lies below
// the first.
int previewSlotCount(const PreviewPortsSnapshot &snapshot);
QList<PreviewSlot> previewSlots(const PreviewPortsSnapshot &snapshot, const QString &pattern);
// "2 busy / 10 slots": the slots a listener holds, of all the pool's slots.
QString previewPoolSummary(const PreviewPortsSnapshot &snapshot);
// "slot 03  ·  :3003"
QString previewSlotTitle(int slot, int port);

// Grid columns: previews 3 from 1600 pixels on, 2 from 1100, else 1; port
// cards 2 from 600 pixels on, else 1.
int previewTileColumns(int width);
int previewCardColumns(int width);

} // namespace kavra_admin
