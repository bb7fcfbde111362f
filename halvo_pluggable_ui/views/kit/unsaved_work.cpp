/*
 * Keeps keyed unsaved items per register and works out which register a widget belongs to and
 * where pending work lies. Each register joins a process-wide list on construction and leaves it
 * on destruction; of(), all() and anyHeld() read that list. Changes to the items emit changed(),
 * and discarding removes an item before running its own callback.
 */
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace halvo_pluggable_ui {

namespace {

constexpr const char *kPageTitle = "halvoPageTitle";

QList<UnsavedWork *> &registers()
{
    static QList<UnsavedWork *> all;
    return all;
}

bool within(const QWidget *widget, const QWidget *outer)
{
    // isAncestorOf() is false for the widget itself and across window borders, so equality is
    // tested separately and a dialog parented to the shell is not within it.
    return widget && outer && (widget == outer || outer->isAncestorOf(widget));
}

} // namespace

UnsavedWork::UnsavedWork(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
{
    setObjectName(u"unsavedWork"_qs);
    registers().append(this);
}

UnsavedWork::~UnsavedWork()
{
    registers().removeAll(this);
}

void UnsavedWork::put(UnsavedItem item)
{
    const auto at = std::find_if(m_items.begin(), m_items.end(),
                                 [&](const UnsavedItem &held) { return held.key == item.key; });
    if (at != m_items.end())
        *at = std::move(item);
    else
        m_items.append(std::move(item));
    emit changed();
}

void UnsavedWork::setRestorer(const QString &prefix, UnsavedRestorer restore)
{
    m_restorers.removeIf([&](const auto &held) { return held.first == prefix; });
    m_restorers.append({prefix, std::move(restore)});
}

UnsavedRestorer UnsavedWork::restorerFor(const QString &key) const
{
    // With prefixes "chat:" and "chat:a", the key "chat:abc" matches both and the longer wins, 6
    // characters over 5. Without a match the returned function is empty, so test it before
    // calling.
    const std::pair<QString, UnsavedRestorer> *best = nullptr;
    for (const auto &held : m_restorers) {
        if (key.startsWith(held.first) && (!best || held.first.size() > best->first.size()))
            best = &held;
    }
    return best ? best->second : UnsavedRestorer{};
}

void UnsavedWork::drop(const QString &key)
{
    if (m_items.removeIf([&](const UnsavedItem &held) { return held.key == key; }) > 0)
        emit changed();
}

void UnsavedWork::discard(const QString &key)
{
    const UnsavedItem *item = find(key);
    if (!item)
        return;
    // The discard may put or drop items itself.
    const std::function<void()> discarding = item->discard;
    // This destroys the item that find() pointed to, so only the copied callback is used from
    // here. A callback that drops the same key again finds nothing and emits no second changed().
    drop(key);
    if (discarding)
        discarding();
}

void UnsavedWork::discardShownIn(const QWidget *widget)
{
    // Keys are gathered first because each discard changes m_items under a running loop; discard()
    // ignores a key that is already gone.
    QStringList keys;
    for (const UnsavedItem &item : std::as_const(m_items)) {
        if (within(item.shownIn, widget))
            keys << item.key;
    }
    for (const QString &key : std::as_const(keys))
        discard(key);
}

// The pointer leads into m_items, so do not hold it across a put() or drop().
const UnsavedItem *UnsavedWork::find(const QString &key) const
{
    for (const UnsavedItem &item : m_items) {
        if (item.key == key)
            return &item;
    }
    return nullptr;
}

UnsavedWork *UnsavedWork::of(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    // The shell it lies in; else, for what is opened over the window (a
    // sheet, a message bar, a dialog of a window of its own over it), the
    // shell in the window it belongs to.
    for (UnsavedWork *work : registers()) {
        if (within(widget, work->m_owner))
            return work;
    }
    // The climb crosses window borders, where window() would stop at the dialog itself, so nested
    // dialogs still lead to the main window.
    const QWidget *top = widget;
    while (top->parentWidget())
        top = top->parentWidget();
    for (UnsavedWork *work : registers()) {
        if (work->m_owner && work->m_owner->window() == top)
            return work;
    }
    return nullptr;
}

const QList<UnsavedWork *> &UnsavedWork::all()
{
    return registers();
}

bool UnsavedWork::anyHeld()
{
    const QList<UnsavedWork *> &all = registers();
    return std::any_of(all.begin(), all.end(), [](const UnsavedWork *work) { return !work->isEmpty(); });
}

void setPageTitle(QWidget *page, const QString &title)
{
    if (page)
        page->setProperty(kPageTitle, title);
}

QString pageTitle(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant title = w->property(kPageTitle);
        if (title.isValid() && !title.toString().isEmpty())
            return title.toString();
    }
    return {};
}

// A visible typed field wins at once, then the first hidden one, then an item shown now, then the
// first item held. An empty title with no bringTo means the work is in view; nullopt means none
// was found.
std::optional<WorkPlace> placeOfWork(const QWidget *over, const QList<UnsavedWork *> &held)
{
    if (over) {
        // Typed text inside what is asked about: a field shown there is
        // "here"; one on a page hidden under another is named.
        const QWidget *hidden = nullptr;
        for (const QWidget *field : typedFields(over)) {
            if (field->isVisible())
                return WorkPlace{{}, pageLanguage(field)};
            if (!hidden)
                hidden = field;
        }
        if (hidden)
            return WorkPlace{pageTitle(hidden), pageLanguage(hidden)};
    }
    for (const UnsavedWork *work : held) {
        for (const UnsavedItem &item : work->items()) {
            if (item.shownIn && item.shownIn->isVisible())
                return WorkPlace{{}, item.language};
        }
    }
    for (const UnsavedWork *work : held) {
        if (!work->isEmpty()) {
            const UnsavedItem &first = work->items().first();
            return WorkPlace{first.pageTitle, first.language, first.bringTo};
        }
    }
    return std::nullopt;
}

} // namespace halvo_pluggable_ui
