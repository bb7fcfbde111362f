#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>

class QLabel;
class QTimer;

namespace halvo_pluggable_ui {

// A short message at the bottom of the window, over the page, that goes
// away by itself; a failure stays until the user closes it (showFailure).
// It belongs to the page it was shown from (a page of the shell, a page
// pushed over it, a step of a dialog): it shows while that page shows,
// comes back with it and goes when it goes, and is never shown over
// another page. A new message replaces the one of the same page.
// It never moves the window's content. It stands clear of the window's
// controls (controlRectsUnder: buttons, fields, tabs, lists, rows, cards
// and tiles) and of the bars that keep messages clear of them
// (keepMessagesClear), such as the chat's input: at the bottom in the
// middle, else at a side, else just above the controls in its way, else
// narrower, else in any free room of the window (the title of a page's
// bar). Where no room is free, it lies where it covers least of the
// controls and not the pointer, and goes as soon as the pointer comes onto
// it. Where the page changes under it (a list grows, a card comes) so that
// a control comes under it, it takes its place anew.
class MessageBar final : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};

    // Shows `text` in the window of `anchor` for `duration`; answers the bar,
    // owned by the window (null without an anchor).
    static MessageBar *show(QWidget *anchor, const QString &text,
                            std::chrono::milliseconds duration = kDefaultDuration);
    // The same on a background of its own (red for a failure, green for a
    // success), with white text.
    static MessageBar *show(QWidget *anchor, const QString &text, const QColor &background,
                            std::chrono::milliseconds duration = kDefaultDuration);
    // A failure: on the scheme's error colour (or `background`), with a
    // button that closes it, in the language of the page of `anchor`. It
    // stays until the user closes it, a new message takes its place or its
    // page goes, and is marked as a failure display: a failure is not said
    // by words that go while the user looks elsewhere.
    static MessageBar *showFailure(QWidget *anchor, const QString &text, const QColor &background = {});
    // The bar of the page of `anchor`, if any; asked of the window (or of
    // what is part of no page), the bar it shows.
    static MessageBar *current(QWidget *anchor);

    QString text() const;
    // Another background and text colour than the scheme's (errors on red,
    // confirmations on green).
    void setColors(const QColor &background, const QColor &text);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MessageBar(QWidget *window);
    void setBarWidth(int width);
    void place();
    // The controls of the window and the bars kept clear, in its
    // coordinates.
    QList<QRect> obstacles() const;
    // Places it anew where a control came under it since it was placed.
    void keepClear();
    void placeAt(const QPoint &topLeft, bool overControls);
    // It goes: hidden at once, deleted when control is back in the loop.
    void dismiss();

    QLabel *m_label = nullptr;
    // The failure's close button (none on a message that goes by itself).
    QWidget *m_close = nullptr;
    QTimer *m_timer = nullptr;
    QTimer *m_watch = nullptr;
    // The page's room it stands in, else the window's.
    QPointer<QWidget> m_area;
    QRect room() const;
    // Whether it lies over controls, for want of a free place.
    bool m_overControls = false;
    // The page it speaks of (null for a message of the window), and whether
    // it is hidden because that page is.
    QPointer<QWidget> m_page;
    bool m_awayWithPage = false;
};

// Marks the room of a page beside others in the window (the shell's page
// beside the rail and the chat, the root navigator's pages pushed over the
// shell): a message shown from inside it stands in it, at its bottom in
// its middle, never over the rail or the chat, and shows with the page of
// the room it was said on. A message from outside any such room stands in
// the whole window.
void markAsMessageArea(QWidget *area);

// Marks a bar at the bottom of the window that messages do not cover (the
// chat's input), or another message (the chat's failed-sends banner, a
// field's message): a message shown where it would lie over it stands
// clear of it. Failure displays are kept clear without the mark.
void keepMessagesClear(QWidget *bar);

} // namespace halvo_pluggable_ui
