#include "testing/closing_ways.h"

#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"
#include "testing/run_task.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSpontaneKeyEvent>
#include <QTextDocument>
#include <QTest>
#include <QTextEdit>
#include <QWindow>
#include <gtest/gtest.h>

namespace testing {

namespace {

void pressEscape(QWidget *, QWidget *field)
{
    QTest::keyClick(field, Qt::Key_Escape);
}

// The handle pressed and moved down by half the sheet, as a finger drags it.
void dragDown(QWidget *sheet, QWidget *)
{
    auto *handle = sheet->findChild<QWidget *>(u"dragHandle"_qs);
    ASSERT_TRUE(handle) << "no drag handle";
    const QPoint at = handle->rect().center();
    const QPoint down = at + QPoint(0, sheet->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    QMouseEvent move(QEvent::MouseMove, down, handle->mapToGlobal(down), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, down);
}

// The dialogs and the sheets over `window` shown now.
QSet<QWidget *> shownDialogsAndSheets(QWidget *window)
{
    QSet<QWidget *> open;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(top) && top->isVisible())
            open.insert(top);
    }
    for (auto *sheet : window->findChildren<halvo_pluggable_ui::BottomSheet *>()) {
        if (sheet->isVisible() && !sheet->isClosing())
            open.insert(sheet);
    }
    return open;
}

} // namespace

void closeByWindowManager(QWidget *window)
{
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QCoreApplication::instance()->notify(window->windowHandle(), &close);
}

const std::vector<ClosingWay> &closingWays()
{
    static const std::vector<ClosingWay> ways{
        {"Escape on a dialog", false, false, pressEscape},
        {"the dialog window's close", false, false, [](QWidget *dialog, QWidget *) { closeByWindowManager(dialog); }},
        {"Escape on a sheet", true, false, pressEscape},
        {"a click beside a sheet", true, false,
         [](QWidget *sheet, QWidget *) { QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(4, 4)); }},
        {"a sheet dragged down", true, true, dragDown},
    };
    return ways;
}

std::vector<ClosingWay> closingWaysOf(const QWidget *closable)
{
    const bool sheet = qobject_cast<const halvo_pluggable_ui::BottomSheet *>(closable) != nullptr;
    std::vector<ClosingWay> ways;
    for (const ClosingWay &way : closingWays()) {
        if (way.sheet == sheet && (!way.byHandle || closable->findChild<QWidget *>(u"dragHandle"_qs)))
            ways.push_back(way);
    }
    return ways;
}

QWidget *openedBy(QWidget *window, const std::function<void()> &open)
{
    const QSet<QWidget *> before = shownDialogsAndSheets(window);
    open();
    QWidget *found = nullptr;
    const bool shown = waitUntil([&] {
        for (QWidget *shown : shownDialogsAndSheets(window)) {
            if (!before.contains(shown))
                found = shown;
        }
        return found != nullptr;
    });
    return shown ? found : nullptr;
}

bool isClosed(const QPointer<QWidget> &closable)
{
    if (!closable)
        return true;
    if (auto *sheet = qobject_cast<halvo_pluggable_ui::BottomSheet *>(closable.data()))
        return sheet->isClosing();
    return !closable->isVisible();
}

QWidget *dropQuestion()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"dropInputQuestion" && top->isVisible())
            return top;
    }
    return nullptr;
}

void answerDropQuestion(const char *button)
{
    QWidget *question = dropQuestion();
    ASSERT_TRUE(question) << "no question asked";
    auto *chosen = question->findChild<QPushButton *>(QString::fromLatin1(button));
    ASSERT_TRUE(chosen) << button;
    QTest::mouseClick(chosen, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return dropQuestion() == nullptr; }));
}

TypedDropWatch::TypedDropWatch()
{
    QCoreApplication::instance()->installEventFilter(this);
}

TypedDropWatch::~TypedDropWatch()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

namespace {

bool isTextField(const QObject *object)
{
    return qobject_cast<const QLineEdit *>(object) || qobject_cast<const QPlainTextEdit *>(object)
           || qobject_cast<const QTextEdit *>(object);
}

QString nameOf(const QObject *object)
{
    return QString::fromLatin1(object->metaObject()->className()) + u' ' + object->objectName();
}

// Whether `field` holds text the user typed and its page would count: typed,
// filled, editable, no search and not kept outside.
bool typedHere(const QWidget *field)
{
    if (!isTextField(field) || !halvo_pluggable_ui::isTyped(field) || fieldText(field).isEmpty()
        || field->property("halvoSearchField").toBool() || field->property("halvoKeptOutside").toBool())
        return false;
    const auto *line = qobject_cast<const QLineEdit *>(field);
    const auto *plain = qobject_cast<const QPlainTextEdit *>(field);
    const auto *rich = qobject_cast<const QTextEdit *>(field);
    return !((line && line->isReadOnly()) || (plain && plain->isReadOnly()) || (rich && rich->isReadOnly()));
}

// The text an item of the register keeps itself (a terminal's draft), empty
// where it keeps none.
QString keptText(const halvo_pluggable_ui::UnsavedItem &item)
{
    if (item.data.typeId() == QMetaType::QVariantMap)
        return item.data.toMap().value(u"text"_qs).toString();
    if (item.data.typeId() == QMetaType::QString)
        return item.data.toString();
    return {};
}

bool shownWithin(const halvo_pluggable_ui::UnsavedItem &item, const QWidget *widget)
{
    return item.shownIn && (item.shownIn == widget || item.shownIn->isAncestorOf(widget));
}

// Whether the register of unsaved work keeps what `widget` holds: each field
// with typed text in it (or the widget itself, a field) holds the very text
// an item shown around it keeps, and its work beyond text is that of an item
// shown there. Lying inside an item's widget is not enough: the item keeps
// what it holds, not every field beside it. False where no item concerns it.
bool keptByRegister(const QWidget *widget)
{
    const halvo_pluggable_ui::UnsavedWork *work = halvo_pluggable_ui::UnsavedWork::of(widget);
    if (!work)
        return false;
    const QList<halvo_pluggable_ui::UnsavedItem> &items = work->items();
    bool concerned = false;
    for (const halvo_pluggable_ui::UnsavedItem &item : items) {
        if (shownWithin(item, widget) || (item.shownIn && widget->isAncestorOf(item.shownIn)))
            concerned = true;
    }
    if (!concerned)
        return false;
    QList<QWidget *> fields = widget->findChildren<QWidget *>();
    fields.prepend(const_cast<QWidget *>(widget));
    for (const QWidget *field : std::as_const(fields)) {
        if (!typedHere(field))
            continue;
        const QString text = fieldText(field);
        const bool kept = std::any_of(items.begin(), items.end(), [&](const halvo_pluggable_ui::UnsavedItem &item) {
            return shownWithin(item, field) && keptText(item) == text;
        });
        if (!kept)
            return false;
    }
    if (!isTextField(widget) && halvo_pluggable_ui::holdsMarkedWork(widget)) {
        // Work beyond text: kept by an item shown in the widget, around it or inside it.
        return std::any_of(items.begin(), items.end(), [&](const halvo_pluggable_ui::UnsavedItem &item) {
            return shownWithin(item, widget) || (item.shownIn && widget->isAncestorOf(item.shownIn));
        });
    }
    return true;
}

// Whether a user's click on `button` closes its dialog as the button says:
// it cancels, discards or closes (by its text, its name or its role in a
// button box), as opposed to a button that saves, sends or goes on.
bool cancelsAsItSays(const QAbstractButton *button)
{
    const QString text = button->text().remove(u'&').trimmed();
    for (const char16_t *word : {u"Cancel", u"Abbrechen", u"Discard", u"Verwerfen", u"Close", u"Schliessen"}) {
        if (text.compare(QStringView(word), Qt::CaseInsensitive) == 0)
            return true;
    }
    const QString name = button->objectName();
    for (const char16_t *part : {u"cancel", u"discard", u"close"}) {
        if (name.contains(QStringView(part), Qt::CaseInsensitive))
            return true;
    }
    if (auto *box = qobject_cast<const QDialogButtonBox *>(button->parentWidget())) {
        const QDialogButtonBox::ButtonRole role = box->buttonRole(const_cast<QAbstractButton *>(button));
        return role == QDialogButtonBox::RejectRole || role == QDialogButtonBox::DestructiveRole;
    }
    return false;
}

} // namespace

void TypedDropWatch::follow(QWidget *field)
{
    if (m_followed.contains(field))
        return;
    m_followed.insert(field);
    const QPointer<QWidget> held(field);
    const auto changed = [this, held] {
        if (held)
            update(held);
    };
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        connect(line, &QLineEdit::textChanged, this, changed);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        connect(plain, &QPlainTextEdit::textChanged, this, changed);
        connect(plain->document(), &QTextDocument::modificationChanged, this, changed);
    } else if (auto *rich = qobject_cast<QTextEdit *>(field)) {
        connect(rich, &QTextEdit::textChanged, this, changed);
        connect(rich->document(), &QTextDocument::modificationChanged, this, changed);
    }
    connect(field, &QObject::destroyed, this, [this](QObject *gone) {
        m_followed.remove(gone);
        if (const auto typed = m_typed.constFind(gone); typed != m_typed.constEnd()) {
            m_dropped << *typed;
            m_typed.erase(typed);
        }
    });
}

void TypedDropWatch::update(QWidget *field)
{
    // The field itself as its page would count it, outside a dialog.
    const bool typed = !qobject_cast<QDialog *>(field->window()) && typedHere(field);
    if (typed && !keptByRegister(field))
        m_typed.insert(field, nameOf(field));
    else
        m_typed.remove(field);
}

bool TypedDropWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (isTextField(watched)) {
        auto *field = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
        case QEvent::Drop:
        case QEvent::MouseButtonRelease: {
            // The field takes the input after this filter. (Followed from
            // its first input or mark: it is whole by then, not on the events
            // that come while it is made.)
            follow(field);
            const QPointer<QWidget> held(field);
            QMetaObject::invokeMethod(
                this,
                [this, held] {
                    if (held)
                        update(held);
                },
                Qt::QueuedConnection);
            break;
        }
        case QEvent::DynamicPropertyChange:
            // A mark: a search, kept outside, the typed mark.
            follow(field);
            update(field);
            break;
        default:
            break;
        }
    }
    // A button the user lets go of (a click, or Space on it): what it
    // closes while its click runs is the user's choice.
    if (auto *button = qobject_cast<QAbstractButton *>(watched);
        button && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease)) {
        m_pressed = button;
        QMetaObject::invokeMethod(
            this, [this] { m_pressed.clear(); }, Qt::QueuedConnection);
    }
    // A dialog that hides with typed text or other work in it, other than by
    // its own button that the user clicked: closed by the program's code
    // around the guard (the guard's "Verwerfen" marks the work as dropped
    // before it closes, and a save marks it as saved).
    // So is a window or a sheet that is no dialog (a page opened as a
    // window, a bottom sheet): hidden, what it holds is out of the user's
    // reach, whether or not it is deleted later.
    if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType()
        && !qobject_cast<QDialog *>(watched)) {
        auto *hidden = static_cast<QWidget *>(watched);
        const bool windowOrSheet =
            hidden->isWindow() || qobject_cast<const halvo_pluggable_ui::BottomSheet *>(hidden) != nullptr;
        const bool ownButton = m_pressed && hidden->isAncestorOf(m_pressed) && cancelsAsItSays(m_pressed);
        if (windowOrSheet && !ownButton && !m_hiddenNamed.contains(hidden)
            && (halvo_pluggable_ui::rebuildDropsTypedInput(hidden) || halvo_pluggable_ui::holdsMarkedWork(hidden))
            && !keptByRegister(hidden)) {
            m_dropped << nameOf(hidden);
            // Named once, by what went: not again as it is deleted.
            m_hiddenNamed.insert(hidden);
            connect(hidden, &QObject::destroyed, this, [this](QObject *gone) { m_hiddenNamed.remove(gone); });
            m_typed.remove(hidden);
            for (const QWidget *field : hidden->findChildren<QWidget *>())
                m_typed.remove(field);
        }
    }
    if (event->type() == QEvent::Hide && !event->spontaneous()) {
        if (auto *dialog = qobject_cast<QDialog *>(watched)) {
            // The user's own button: one that cancels, or one that accepts
            // (the dialog's code takes what it holds: a comment handed to
            // its report).
            const bool ownButton = m_pressed && dialog->isAncestorOf(m_pressed)
                                   && (cancelsAsItSays(m_pressed) || dialog->result() == QDialog::Accepted);
            if (!ownButton
                && (halvo_pluggable_ui::rebuildDropsTypedInput(dialog) || halvo_pluggable_ui::holdsMarkedWork(dialog))
                && !keptByRegister(dialog))
                m_dropped << nameOf(dialog);
        }
    }
    // A dialog is looked at as it hides (above), not as it goes.
    if (event->type() == QEvent::DeferredDelete && watched->isWidgetType() && !qobject_cast<QDialog *>(watched)
        && !m_hiddenNamed.contains(watched)) {
        const auto *widget = static_cast<const QWidget *>(watched);
        // Typed text, or work beyond text (a screenshot, strokes), that no
        // register of unsaved work keeps.
        if ((halvo_pluggable_ui::rebuildDropsTypedInput(widget) || halvo_pluggable_ui::holdsMarkedWork(widget))
            && !keptByRegister(widget)) {
            m_dropped << nameOf(widget);
            // Named once, by what went.
            m_typed.remove(widget);
            for (const QWidget *field : widget->findChildren<QWidget *>())
                m_typed.remove(field);
        } else if (keptByRegister(widget)) {
            // Kept past the widget: its fields go with nothing lost.
            m_typed.remove(widget);
            for (const QWidget *field : widget->findChildren<QWidget *>())
                m_typed.remove(field);
        }
    }
    return false;
}

QWidget *typableField(QWidget *in)
{
    for (QWidget *widget : in->findChildren<QWidget *>()) {
        if (!widget->isVisible() || !widget->isEnabled())
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(widget)) {
            if (!line->isReadOnly() && !line->property("halvoSearchField").toBool()
                && !qobject_cast<QAbstractSpinBox *>(line->parentWidget())
                && !qobject_cast<QComboBox *>(line->parentWidget()))
                return line;
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget); plain && !plain->isReadOnly()) {
            return plain;
        } else if (auto *rich = qobject_cast<QTextEdit *>(widget); rich && !rich->isReadOnly()) {
            return rich;
        }
    }
    return nullptr;
}

QString fieldText(const QWidget *field)
{
    if (auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<const QTextEdit *>(field))
        return rich->toPlainText();
    return {};
}

} // namespace testing
