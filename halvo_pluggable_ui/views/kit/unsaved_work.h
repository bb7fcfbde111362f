#pragma once

#include "halvo_pluggable_ui/views/kit/back_steps.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

namespace halvo_pluggable_ui {

// One piece of work the user made and has not saved or sent: a chat draft,
// a terminal command typed and not sent, feedback collected and not
// reviewed. It names itself in words of its page and says where it is, so
// that the question before it is dropped speaks the page's language and
// names the page.
struct UnsavedItem
{
    // One per piece of work: "chat:<session>", "terminal:<machine>/<session>/<window>".
    QString key;
    // The page it is on: its object name (for the log and tests) and the
    // title the user knows it by.
    QString pageName;
    QString pageTitle;
    PageLanguage language = PageLanguage::german;
    // The work itself where no other object keeps it (a terminal's draft
    // outlives its pane here).
    QVariant data;
    // The widget that shows it now, if any; a question asked over it does
    // not name its page.
    QPointer<QWidget> shownIn;
    // Brings the user to it (opens its page), where that can be done.
    std::function<void()> bringTo;
    // Drops it where it is kept (the chat's draft emptied), when the user
    // chose "Verwerfen".
    std::function<void()> discard;
    // What is kept of it when the session ends without the user's choice
    // (plain values: texts, numbers, times, bytes, and lists and maps of
    // them), read at that moment; `data` where there is none. An invalid
    // value: it cannot be kept, and the sign-in page says so.
    std::function<QVariant()> keep;
};

// Puts kept work of one kind back where it was kept (the chat's draft into
// its conversation): its key and what its `keep` gave.
using UnsavedRestorer = std::function<void(const QString &key, const QVariant &kept)>;

// The user's unsaved work: one register per signed-in user's shell, which
// outlives every widget that shows the work. Every way out (the quit key,
// the window's close, sign-out, the desktop session's end, a theme rebuild
// and every way a screen removes a page, pane, dialog or sheet) asks it as
// well as the fields shown. Whoever keeps a piece of work puts it here while
// it is unsaved and drops it once it is saved, sent or emptied.
class UnsavedWork final : public QObject
{
    Q_OBJECT
public:
    // Belongs to `owner` (the user's shell): the widgets inside it find it
    // (of), and it goes with it.
    explicit UnsavedWork(QWidget *owner);
    ~UnsavedWork() override;

    // Adds the item, or replaces the one of its key.
    void put(UnsavedItem item);
    // It is saved, sent or emptied.
    void drop(const QString &key);
    // The user dropped it: its discard runs, then it goes.
    void discard(const QString &key);
    // Every item shown in `widget` or inside it: the user dropped it there.
    void discardShownIn(const QWidget *widget);
    const UnsavedItem *find(const QString &key) const;
    const QList<UnsavedItem> &items() const { return m_items; }
    bool isEmpty() const { return m_items.isEmpty(); }
    QWidget *owner() const { return m_owner; }

    // The register of the shell `widget` lies in, or of the window it is
    // shown over; null where there is none (a view made alone in a test).
    static UnsavedWork *of(const QWidget *widget);
    // Every register of the process.
    static const QList<UnsavedWork *> &all();
    // Whether any register of the process holds work.
    static bool anyHeld();

    // The restorer of the kept items whose keys start with `prefix` (the
    // longest prefix wins).
    void setRestorer(const QString &prefix, UnsavedRestorer restore);
    UnsavedRestorer restorerFor(const QString &key) const;

signals:
    void changed();

private:
    QPointer<QWidget> m_owner;
    QList<UnsavedItem> m_items;
    QList<std::pair<QString, UnsavedRestorer>> m_restorers;
};

// The title of a page as the user knows it (its bar's, the navigation
// entry's), set on the page; read from `widget` or the page it lies on.
void setPageTitle(QWidget *page, const QString &title);
QString pageTitle(const QWidget *widget);

// Where the work lies that closing `over` would drop: a field with typed
// text in it (the page it is on, named only where that page is not shown),
// else an item of the registers `registers` shown now ("here"), else the
// first item, named, with its way to bring the user to it ("Bleiben" does).
std::optional<WorkPlace> placeOfWork(const QWidget *over, const QList<UnsavedWork *> &registers);

} // namespace halvo_pluggable_ui
