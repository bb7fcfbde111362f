// A dialog stands whole on the screen it opens on, whatever its content
// needs: what does not fit scrolls, its buttons stay in view, and a message
// that grows it keeps it on the screen. As it closes, the window behind has
// its focus back.

#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "testing/layout_audit.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using testing::waitUntil;

// A form of `fields` lines with OK and Cancel under them.
QDialog *formDialog(QWidget *over, int fields)
{
    auto *dialog = new QDialog(over);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 20);
    for (int at = 0; at < fields; ++at) {
        column->addWidget(new QLabel(u"Feld %1"_qs.arg(at + 1), dialog));
        column->addWidget(new QLineEdit(dialog));
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    column->addWidget(buttons);
    return dialog;
}

// What a finding says where `dialog` does not stand whole on its screen, its
// fields are squeezed below their height, or its buttons are out of view.
std::string wholeAndUsable(QDialog *dialog)
{
    std::string found;
    const QRect free = dialog->screen()->availableGeometry();
    const QRect stands = dialog->frameGeometry();
    if (!free.contains(stands))
        found += "beyond its screen: " + std::to_string(stands.bottom()) + " > " + std::to_string(free.bottom()) + "; ";
    for (QLineEdit *field : dialog->findChildren<QLineEdit *>()) {
        if (field->height() < field->sizeHint().height()) {
            found += "field squeezed to " + std::to_string(field->height()) + " px; ";
            break;
        }
    }
    for (QPushButton *button : dialog->findChildren<QDialogButtonBox *>().value(0)->findChildren<QPushButton *>()) {
        const QRect at(button->mapTo(dialog, QPoint(0, 0)), button->size());
        if (!button->isVisible() || !dialog->rect().contains(at) || !button->visibleRegion().boundingRect().size().isValid()
            || button->visibleRegion().boundingRect().size() != button->size())
            found += "button out of view; ";
    }
    return found;
}

// The least window's size and a laptop's, both at a fractional scale.
struct Screen
{
    QSize size;
    qreal scale;
};
const Screen kSmallScreens[] = {{{800, 600}, 1.5}, {{1366, 768}, 1.5}};

// `window` shown filling a screen of that size.
void showOn(const Screen &screen, QWidget &window)
{
    ASSERT_TRUE(testing::useScreenOfSize(screen.size, screen.scale));
    window.resize(screen.size);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
}

TEST(DialogOnScreen, AFormTallerThanItsScreenScrollsWithItsButtonsInView)
{
    for (const Screen &screen : kSmallScreens) {
        SCOPED_TRACE(std::to_string(screen.size.height()));
        QWidget window;
        ASSERT_NO_FATAL_FAILURE(showOn(screen, window));
        QPointer<QDialog> dialog = formDialog(&window, 24);
        dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QApplication::processEvents();
        EXPECT_EQ(wholeAndUsable(dialog), "");
        // What does not fit is there to scroll to, in the order it was laid
        // out: Tab goes through the fields before the buttons.
        auto *area = dialog->findChild<QScrollArea *>();
        ASSERT_TRUE(area);
        EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
        QWidget *first = dialog->findChildren<QLineEdit *>().first();
        QWidget *after = first;
        for (int step = 0; step < 24; ++step)
            after = after->nextInFocusChain();
        EXPECT_TRUE(qobject_cast<QLineEdit *>(after)) << after->metaObject()->className();
        dialog->close();
    }
}

// A dialog that fits as it opens and then grows by what it shows (the
// failures of a save, a step that came in) stays whole on its screen.
TEST(DialogOnScreen, ADialogGrownWhileShownStaysWholeOnItsScreen)
{
    QWidget window;
    ASSERT_NO_FATAL_FAILURE(showOn(kSmallScreens[0], window));
    QPointer<QDialog> dialog = formDialog(&window, 3);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto *column = qobject_cast<QVBoxLayout *>(dialog->layout());
    ASSERT_TRUE(column);
    for (int at = 0; at < 20; ++at)
        column->insertWidget(1, new QLineEdit(dialog));
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        return wholeAndUsable(dialog).empty();
    })) << wholeAndUsable(dialog);
    dialog->close();
}

// A message shown under the pressed button keeps the button's place in the
// dialog; where the dialog then reaches past its screen's end, it moves up
// as far as it must to stand whole on it.
TEST(DialogOnScreen, AMessageUnderTheButtonKeepsTheDialogOnItsScreen)
{
    QWidget window;
    ASSERT_NO_FATAL_FAILURE(showOn({{800, 600}, 1}, window));
    auto *dialog = new QDialog(&window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    column->addWidget(new QLineEdit(dialog));
    auto *save = new QPushButton(u"Speichern"_qs, dialog);
    column->addWidget(save);
    auto *message = new QLabel(dialog);
    message->setWordWrap(true);
    message->hide();
    column->addWidget(message);
    dialog->resize(360, column->totalHeightForWidth(360));
    dialog->move(200, 440);
    const int before = dialog->height();
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const int saveInDialog = save->mapTo(dialog, QPoint(0, 0)).y();
    halvo_pluggable_ui::showHoldingPlace(
        save,
        [message] {
            message->setText(u"Der Server hat nicht geantwortet. "_qs.repeated(12));
            message->show();
        },
        message);
    EXPECT_GT(dialog->height(), before);
    EXPECT_EQ(save->mapTo(dialog, QPoint(0, 0)).y(), saveInDialog);
    EXPECT_TRUE(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()))
        << dialog->frameGeometry().bottom();
    dialog->close();
}

// What a widget takes of the keys that reach it.
class KeyCount final : public QObject
{
public:
    int escapes = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            ++escapes;
        return false;
    }
};

// A failure said in a dialog while the focused row was rebuilt under it:
// once the dialog closes, the list the row stood in has the focus, and
// Escape reaches the page.
TEST(DialogOnScreen, AClosedDialogGivesTheFocusBackToThePage)
{
    QWidget window;
    ASSERT_NO_FATAL_FAILURE(showOn({{800, 600}, 1}, window));
    auto *page = new QWidget(&window);
    page->resize(800, 600);
    auto *list = new QScrollArea(page);
    list->resize(400, 400);
    auto *row = new QPushButton(u"Eintrag"_qs, list->viewport());
    page->show();
    KeyCount keys;
    page->installEventFilter(&keys);
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] {
        row->setFocus();
        return row->hasFocus();
    }));
    auto *said = new QDialog(&window);
    said->setAttribute(Qt::WA_DeleteOnClose);
    said->open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(said));
    delete row;
    said->reject();
    ASSERT_TRUE(waitUntil([&] { return window.focusWidget() == list; }))
        << (window.focusWidget() ? window.focusWidget()->metaObject()->className() : "nothing");
    // Active again (as the desktop makes it), the window hands a key to it.
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == list; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(keys.escapes, 1);
}

} // namespace
