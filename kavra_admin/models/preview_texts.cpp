/*
 * Holds the logic behind the preview cards: which renderer suits a type, how streamed bytes become
 * lines, how log messages are limited, and how a pool's ports map to slots. The line splitter and
 * the log limiter carry state from call to call; the other functions depend on their arguments
 * alone. The pool functions share previewSlotCount() and twoDigitSlot(), so cards, summary, titles
 * and host names agree.
 */
#include "kavra_admin/models/preview_texts.h"

#include <QHash>
#include <QSet>

namespace kavra_admin {

PreviewRenderer previewRendererFor(const std::optional<QString> &mime)
{
    if (!mime)
        return PreviewRenderer::web;
    const QString &type = *mime;
    if (type == u"text/markdown")
        return PreviewRenderer::markdown;
    // Has to come before the "image/" test, which would match SVG too.
    if (type == u"image/svg+xml")
        return PreviewRenderer::svg;
    if (type.startsWith(u"image/"))
        return PreviewRenderer::image;
    // HTML is left to the web renderer: "text/csv" gives text, "text/html" falls through to web.
    if (type.startsWith(u"text/") && type != u"text/html")
        return PreviewRenderer::text;
    return PreviewRenderer::web;
}

// A web key has no counter and stays the same for a host, while the others change with it: prefix
// "p-", markdown, host "h" and counter 3 give "p-md:h:3".
QString previewViewKey(const QString &prefix, PreviewRenderer renderer, const QString &hostname, int counter)
{
    const char *kind = "wv";
    switch (renderer) {
    case PreviewRenderer::web:
        return prefix + u"wv:"_qs + hostname;
    case PreviewRenderer::markdown:
        kind = "md";
        break;
    case PreviewRenderer::svg:
        kind = "svg";
        break;
    case PreviewRenderer::image:
        kind = "img";
        break;
    case PreviewRenderer::text:
        kind = "txt";
        break;
    }
    return prefix + QLatin1String(kind) + u':' + hostname + u':' + QString::number(counter);
}

// Returns the lines completed by this chunk and keeps the rest for the next: "ab\r\ncd" returns
// "ab", and a following "e\n" returns "cde".
QStringList PreviewLineSplitter::feed(const QByteArray &chunk)
{
    QByteArrayView data(chunk);
    if (m_dropping) {
        const qsizetype end = data.indexOf('\n');
        if (end < 0)
            return {};
        // The line feed stays: it ends the head that was kept.
        data = data.sliced(end);
        m_dropping = false;
    }
    // Latin-1 turns each byte into one character, so a chunk may end inside a multi-byte sequence
    // without losing anything.
    m_buffer += QString::fromLatin1(data);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype end = m_buffer.indexOf(u'\n'); end >= 0; end = m_buffer.indexOf(u'\n', start)) {
        qsizetype stop = end;
        // Strips trailing white space, a carriage return included; the bound at start makes a
        // blank line an empty string.
        while (stop > start && m_buffer.at(stop - 1).isSpace())
            --stop;
        lines.append(m_buffer.mid(start, stop - start));
        start = end + 1;
    }
    m_buffer.remove(0, start);
    // Only the unfinished line is left here. Cutting it and dropping its further bytes keeps the
    // buffer bounded however long the line gets.
    if (m_buffer.size() > maxLineChars) {
        m_buffer.truncate(maxLineChars);
        m_dropping = true;
    }
    return lines;
}

// Hands out the last line if no line feed ended it, untrimmed, and leaves the splitter empty for a
// new stream.
std::optional<QString> PreviewLineSplitter::finish()
{
    m_dropping = false;
    if (m_buffer.isEmpty())
        return std::nullopt;
    return std::exchange(m_buffer, {});
}

std::optional<QString> PreviewBridgeLogLimiter::admit(const QString &message, qint64 nowMs)
{
    // A time before the window's start opens a new window too; otherwise a clock set back could
    // hold messages up until it caught up. m_dropped survives the change of window, so the next
    // admitted message can report the count.
    if (!m_started || nowMs - m_windowStart >= windowMs || nowMs < m_windowStart) {
        m_started = true;
        m_windowStart = nowMs;
        m_inWindow = 0;
    }
    if (m_inWindow >= maxPerWindow) {
        ++m_dropped;
        return std::nullopt;
    }
    ++m_inWindow;
    QString text = message.size() > maxChars ? message.left(maxChars) + u'…' : message;
    if (m_dropped > 0) {
        // The message is appended after arg() has run, so a "%1" inside it stays as it is.
        text = u"(%1 earlier messages not logged) "_qs.arg(m_dropped) + text;
        m_dropped = 0;
    }
    return text;
}

bool isPreviewChangeSignal(const QString &line)
{
    // A leading colon marks a comment in a server-sent event stream, so ": changed" is no signal.
    if (line.startsWith(u':'))
        return false;
    return line.startsWith(u"data:") || line.contains(u"changed") || line.contains(u"modified");
}

QString activePreviewsText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? u" active preview"_qs : u" active previews"_qs);
}

QString previewExpiryText(qint64 remainingMsecs)
{
    if (remainingMsecs < 0)
        return u"expired"_qs;
    // Part seconds are cut off: 125900 ms give 125 s and "auto-close 2:05".
    const qint64 seconds = remainingMsecs / 1000;
    return u"auto-close %1:%2"_qs.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString defaultPreviewHostPattern()
{
    return u"preview-{slot}.talvik.halvo.dev"_qs;
}

QString twoDigitSlot(int slot)
{
    return u"%1"_qs.arg(slot, 2, 10, QLatin1Char('0'));
}

// The pattern "p-{slot}" and slot 3 give "p-03".
QString previewSlotHost(const QString &pattern, int slot)
{
    QString host = pattern;
    return host.replace(u"{slot}"_qs, twoDigitSlot(slot));
}

QString previewPatternHint(const QString &pattern)
{
    QString hint = pattern;
    return hint.replace(u"{slot}"_qs, u"0N"_qs);
}

int previewSlotCount(const PreviewPortsSnapshot &snapshot)
{
    // Both bounds belong to the pool: 8100 to 8109 are 10 slots. A last port below the first gives
    // 0 instead of a negative count.
    return qMax(0, snapshot.poolLast - snapshot.poolFirst + 1);
}

QList<PreviewSlot> previewSlots(const PreviewPortsSnapshot &snapshot, const QString &pattern)
{
    // The pointers refer into the snapshot and are used during this call only, since each slot
    // gets a copy of its listener. For a port listed twice the later entry wins, and a port
    // outside the pool is never looked up.
    QHash<int, const PreviewPortListener *> byPort;
    for (const PreviewPortListener &listener : snapshot.listeners)
        byPort.insert(listener.port, &listener);
    QList<PreviewSlot> result;
    const int count = previewSlotCount(snapshot);
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        PreviewSlot slot{i, snapshot.poolFirst + i, previewSlotHost(pattern, i), std::nullopt};
        if (const PreviewPortListener *listener = byPort.value(slot.port))
            slot.listener = *listener;
        result.append(std::move(slot));
    }
    return result;
}

QString previewPoolSummary(const PreviewPortsSnapshot &snapshot)
{
    // Busy are the slots a listener holds: one listed twice, or one outside
    // the pool, holds no further card and is no further busy slot.
    QSet<int> held;
    for (const PreviewPortListener &listener : snapshot.listeners) {
        if (listener.port >= snapshot.poolFirst && listener.port <= snapshot.poolLast)
            held.insert(listener.port);
    }
    return u"%1 busy / %2 slots"_qs.arg(held.size()).arg(previewSlotCount(snapshot));
}

QString previewSlotTitle(int slot, int port)
{
    return u"slot %1  \u00B7  :%2"_qs.arg(twoDigitSlot(slot)).arg(port);
}

int previewTileColumns(int width)
{
    // Tested from the widest down: 1600 gives 3 columns, 1599 gives 2 and 1099 gives 1.
    return width >= 1600 ? 3 : width >= 1100 ? 2 : 1;
}

int previewCardColumns(int width)
{
    return width >= 600 ? 2 : 1;
}

} // namespace kavra_admin
