#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <chrono>

class QWidget;

namespace testing {

// When each widget was last painted, in the order of the paints: a test
// marks the moment before it opens a page and waits for the page's paint
// after it.
class PaintLog final : public QObject
{
public:
    PaintLog();
    ~PaintLog() override;

    quint64 mark() const { return m_count; }
    // Whether the widget or one of its children was painted after `mark`:
    // children that cover a widget take its paint.
    bool paintedAfter(const QWidget *widget, quint64 mark) const;
    // Whether the widget or a widget it lies in was shown after `mark`.
    bool shownAfter(const QWidget *widget, quint64 mark) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHash<const QObject *, quint64> m_last;
    QHash<const QObject *, quint64> m_shown;
    quint64 m_count = 0;
};

// Whether the widget shows a load still running: a shown spinning ring or
// busy bar that is not marked as live status.
bool showsLoading(const QWidget *widget);

// Whether the scroll areas in the widget hold their content at least at its
// smallest size: content that came in and is not laid out yet is squeezed.
bool laidOut(const QWidget *widget);

// Whether an animation of the widget or its children runs that ends by
// itself (a sheet's rise, a fade): what it moves stands where it stays once
// it has stopped. Animations that loop for ever (a spinning ring) are not
// counted.
bool animating(const QWidget *widget);

// The failure displays shown in the widget (itself included), each as its
// object name and the texts shown in it: content that could not be loaded or
// built.
QStringList shownFailures(const QWidget *widget);

// A text the user reads and the widget that shows it (whose page's
// language it is in).
struct ReadText
{
    QString text;
    const QWidget *where = nullptr;
    // A tooltip, an accessible name or description.
    bool hint = false;
};

// Every text shown in the widget (itself included): labels (markup as the
// words it shows), buttons, tabs, group titles, the placeholder of an empty
// field, a read-only text view's text, a drop-down's choice, the shown items
// of item views and their column headers, a window's title; with `hints`,
// also each widget's tooltip and accessible name and description. What the
// user typed into a field is not the program's and is left out.
QList<ReadText> readableTexts(const QWidget *widget, bool hints = false);

// How long a page may take to load its first answers on a busy machine
// under the sanitizers.
inline constexpr std::chrono::seconds kLoadBound{20};

// Waits until the page is shown and painted after `mark`, shows no load
// running and has laid out what came, so that what its first answers bring
// (or a failed load's failure display) is on it. Answers what did not come
// within the bounds, empty when the page settled.
[[nodiscard]] QString waitSettled(QWidget *page, const PaintLog &paints, quint64 mark,
                                  std::chrono::milliseconds loadBound = kLoadBound);

// A left click at `local` in the widget as the window would deliver a user's:
// to the child shown under the point, from which it goes up to whichever
// widget takes it. A click sent to the widget itself never reaches a child
// that handles it (a card's head, a row's button).
void clickAsUser(QWidget *widget, QPoint local);

} // namespace testing
