#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QAbstractButton;
class QWidget;

namespace testing {

// The ways a user closes a dialog or a bottom sheet other than by its own
// buttons, and the question the kit asks before what was typed into it is
// dropped (see the kit's dialog_guard.h).

// A way of closing: for dialogs (Escape, the window manager's close) or for
// sheets (Escape, a click beside the panel, a drag down by the handle).
// `take` acts on the dialog or sheet, `field` being the text field the user
// typed into.
struct ClosingWay
{
    const char *name;
    bool sheet;
    bool byHandle; // a sheet without a drag handle cannot be dragged
    std::function<void(QWidget *closable, QWidget *field)> take;
};
const std::vector<ClosingWay> &closingWays();
// The ways of closing that apply to `closable`, a dialog or a sheet.
std::vector<ClosingWay> closingWaysOf(const QWidget *closable);

// As the window manager's close button or Alt+F4 close `window`: a close
// event from outside the program to its window (QWindow::close() and
// QWidget::close() are the program's own).
void closeByWindowManager(QWidget *window);

// The dialog or sheet that `open` opens over `window`: the one shown once it
// ran that was not shown before, waited for; null when none shows.
QWidget *openedBy(QWidget *window, const std::function<void()> &open);

// Whether the dialog or sheet is closed (hidden, closing or gone).
bool isClosed(const QPointer<QWidget> &closable);

// The question whether to drop what was typed, while one shows.
QWidget *dropQuestion();
// Answers the question that shows with its button of that name
// ("dropInputStay" or "dropInputDiscard") and waits until it is gone; fails
// the test when none shows.
void answerDropQuestion(const char *button);

// Watches the application, while it lives, for a widget that goes while it
// holds text the user typed and did not drop by answering the question: each
// is a way around the kit's guard. A widget deleted later (as pages, forms
// and sheets are retired) is looked at as it goes; for one deleted at once,
// whose fields are gone before anyone can look, each text field's state is
// kept as it changes (its text, its typed mark, its marks as a search or as
// kept outside) and told when the field is destroyed. A dialog is looked at
// as it hides: one that hides holding typed text or work is named, unless
// the user closed it by its own button while the click runs, one that
// cancels, discards or closes, or one that accepts (its code takes what it
// holds); the guard's "Verwerfen" and a save leave nothing typed behind. So
// is a window or bottom sheet that is no dialog as it hides: hidden, what it
// holds is out of reach whether or not it is deleted later. Text kept
// outside its field (the chat's draft) does not count. Work beyond text
// (setHoldsUserWork) counts as typed text does; what the register of unsaved
// work keeps past its widget (a terminal's draft, UnsavedWork) does not: the
// very text an item keeps, or work beyond text of an item shown there, not
// every field that lies inside an item's widget.
class TypedDropWatch final : public QObject
{
public:
    TypedDropWatch();
    ~TypedDropWatch() override;
    // What went with typed text, by class and object name.
    QStringList dropped() const { return m_dropped; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *field);
    void update(QWidget *field);

    QStringList m_dropped;
    // The button whose release is being delivered, until the events after it.
    QPointer<QAbstractButton> m_pressed;
    QSet<const QObject *> m_followed;
    // Windows and sheets named as they hid, until they go.
    QSet<const QObject *> m_hiddenNamed;
    // The fields holding typed text now, by their names.
    QHash<const QObject *, QString> m_typed;
};

// The first text field of `in` that a user can type into: shown, enabled,
// editable, no search field and no part of a spin box or drop-down.
QWidget *typableField(QWidget *in);
// Its text.
QString fieldText(const QWidget *field);

} // namespace testing
