// The wheel scrolls a form without changing a value the user did not touch,
// and a quick second press lands only where the first one did.
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/pointer_guard.h"
#include "testing/pointer_input.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QDateTimeEdit>
#include <QDial>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyleHints>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

using namespace halvo_pluggable_ui;

namespace {

// One kind of value control: how it is made and what its value is.
struct ValueKind
{
    const char *name;
    std::function<QWidget *()> make;
    std::function<QVariant(QWidget *)> value;
};

template<typename Combo>
QWidget *comboWithChoices(bool editable = false)
{
    auto *combo = new Combo;
    combo->setEditable(editable);
    combo->addItems({u"Select an option"_qs, u"Rate-limited (quota-based)"_qs, u"Blocked"_qs});
    return combo;
}

QVariant comboValue(QWidget *widget)
{
    return static_cast<QComboBox *>(widget)->currentIndex();
}

template<typename Spin>
QWidget *spinInMiddle()
{
    auto *spin = new Spin;
    spin->setRange(0, 100);
    spin->setValue(50);
    return spin;
}

QWidget *dateTime(QWidget *edit)
{
    static_cast<QDateTimeEdit *>(edit)->setDateTime(QDateTime(QDate(2026, 6, 15), QTime(12, 30)));
    return edit;
}

QVariant dateTimeValue(QWidget *widget)
{
    return static_cast<QDateTimeEdit *>(widget)->dateTime();
}

template<typename Slider>
QWidget *sliderInMiddle(Qt::Orientation orientation)
{
    auto *slider = new Slider;
    slider->setOrientation(orientation);
    slider->setRange(0, 100);
    slider->setValue(50);
    slider->setMinimumSize(120, 60);
    return slider;
}

QVariant sliderValue(QWidget *widget)
{
    return static_cast<QAbstractSlider *>(widget)->value();
}

const std::vector<ValueKind> &valueKinds()
{
    static const std::vector<ValueKind> kinds{
        {"drop-down", [] { return comboWithChoices<QComboBox>(); }, comboValue},
        {"editable drop-down", [] { return comboWithChoices<QComboBox>(true); }, comboValue},
        {"the kit's fitting drop-down", [] { return comboWithChoices<FittingComboBox>(); }, comboValue},
        {"spin box", [] { return spinInMiddle<QSpinBox>(); },
         [](QWidget *w) { return QVariant(static_cast<QSpinBox *>(w)->value()); }},
        {"spin box of reals", [] { return spinInMiddle<QDoubleSpinBox>(); },
         [](QWidget *w) { return QVariant(static_cast<QDoubleSpinBox *>(w)->value()); }},
        {"date and time field", [] { return dateTime(new QDateTimeEdit); }, dateTimeValue},
        {"date field", [] { return dateTime(new QDateEdit); }, dateTimeValue},
        {"time field", [] { return dateTime(new QTimeEdit); }, dateTimeValue},
        {"slider", [] { return sliderInMiddle<QSlider>(Qt::Horizontal); }, sliderValue},
        {"upright slider", [] { return sliderInMiddle<QSlider>(Qt::Vertical); }, sliderValue},
        {"dial", [] { return sliderInMiddle<QDial>(Qt::Horizontal); }, sliderValue},
        {"tab bar",
         [] {
             auto *tabs = new QTabBar;
             for (const QString &name : {u"One"_qs, u"Two"_qs, u"Three"_qs})
                 tabs->addTab(name);
             tabs->setCurrentIndex(1);
             return static_cast<QWidget *>(tabs);
         },
         [](QWidget *w) { return QVariant(static_cast<QTabBar *>(w)->currentIndex()); }},
    };
    return kinds;
}

class PointerGuardTest : public ::testing::Test
{
protected:
    void show(QWidget *content)
    {
        auto *column = new QVBoxLayout(&window);
        column->addWidget(content);
        window.resize(420, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QApplication::processEvents();
    }

    QWidget window;
};

TEST_F(PointerGuardTest, TheWheelScrollsAFormOverEveryKindOfValueControlAndChangesNone)
{
    auto *scroller = new QScrollArea;
    auto *form = new QWidget;
    auto *rows = new QVBoxLayout(form);
    auto *focused = new QLineEdit;
    rows->addWidget(focused);
    std::vector<QWidget *> controls;
    for (const ValueKind &kind : valueKinds()) {
        QWidget *control = kind.make();
        control->setObjectName(QString::fromUtf8(kind.name));
        rows->addWidget(control);
        controls.push_back(control);
    }
    rows->addSpacing(3000); // so that every turn has room to scroll
    scroller->setWidget(form);
    scroller->setWidgetResizable(true);
    ASSERT_NO_FATAL_FAILURE(show(scroller));
    focused->setFocus();
    ASSERT_TRUE(focused->hasFocus());
    QScrollBar *bar = scroller->verticalScrollBar();

    for (size_t i = 0; i < controls.size(); ++i) {
        const ValueKind &kind = valueKinds()[i];
        SCOPED_TRACE(kind.name);
        QWidget *control = controls[i];
        EXPECT_TRUE(takesWheelOnlyWhenFocused(control));
        scroller->ensureWidgetVisible(control);
        QApplication::processEvents();
        const QVariant before = kind.value(control);
        const int scrolledBefore = bar->value();
        for (int steps : {-1, 1, -1})
            testing::turnWheelOver(control, control->rect().center(), steps);
        EXPECT_EQ(kind.value(control).toString(), before.toString()) << "the wheel changed a value the user did not touch";
        EXPECT_NE(bar->value(), scrolledBefore) << "the wheel must scroll the form over the control";
        EXPECT_FALSE(control->hasFocus()) << "the wheel gave the control the focus";
    }

    // What the user focused takes the wheel.
    auto *spin = form->findChild<QSpinBox *>(u"spin box"_qs);
    scroller->ensureWidgetVisible(spin);
    spin->setFocus();
    QApplication::processEvents();
    testing::turnWheelOver(spin, spin->rect().center(), 1);
    EXPECT_EQ(spin->value(), 51);
}

TEST_F(PointerGuardTest, ScrollBarsAndFieldsAreNoValueControls)
{
    QScrollBar bar;
    QLineEdit field;
    QListWidget list;
    EXPECT_FALSE(takesWheelOnlyWhenFocused(&bar));
    EXPECT_FALSE(takesWheelOnlyWhenFocused(&field));
    EXPECT_FALSE(takesWheelOnlyWhenFocused(&list));
}

// The event clock of these presses: far from any other test's.
constexpr unsigned long kClock = 50'000'000;

unsigned long quickly()
{
    return static_cast<unsigned long>(QGuiApplication::styleHints()->mouseDoubleClickInterval() / 4);
}

TEST_F(PointerGuardTest, ASecondPressAfterADialogClosedDoesNotReachTheRowBehindIt)
{
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    auto *row = new QPushButton(u"Interaction"_qs);
    row->setMinimumHeight(80);
    column->addWidget(row);
    int rowOpened = 0;
    QObject::connect(row, &QPushButton::clicked, [&rowOpened] { ++rowOpened; });
    ASSERT_NO_FATAL_FAILURE(show(rows));

    // Twice: the second press follows as a second click, then as the second
    // press of a double click.
    for (bool secondOfDouble : {false, true}) {
        SCOPED_TRACE(secondOfDouble ? "double click" : "second click");
        auto *dialog = new QDialog(&window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto *send = new QPushButton(u"Erneut senden"_qs, dialog);
        (new QVBoxLayout(dialog))->addWidget(send);
        QObject::connect(send, &QPushButton::clicked, dialog, &QDialog::accept);
        dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // The dialog's button over the row.
        const QPoint rowMiddle = row->mapToGlobal(row->rect().center());
        dialog->move(dialog->pos() + rowMiddle - send->mapToGlobal(send->rect().center()));
        QApplication::processEvents();
        QPointer<QDialog> open = dialog;

        const unsigned long at = kClock + (secondOfDouble ? 10'000 : 0);
        testing::clickAt(send, send->rect().center(), at);
        ASSERT_TRUE(open.isNull() || !open->isVisible()) << "the first press closes the dialog";
        QApplication::processEvents();
        testing::clickAt(row, row->mapFromGlobal(rowMiddle), at + quickly(), secondOfDouble);
        QApplication::processEvents();
        EXPECT_EQ(rowOpened, 0) << "the second press went through to the row behind the dialog";
    }

    // A click of its own, later, opens the row.
    testing::clickAt(row, row->rect().center(), kClock + 20'000);
    EXPECT_EQ(rowOpened, 1);

    // A quick click beside a button that stayed where it was is a click
    // of its own.
    auto *beside = new QPushButton(u"Beside"_qs, rows);
    beside->setGeometry(row->geometry().translated(0, row->height()));
    beside->show();
    int besideClicked = 0;
    QObject::connect(beside, &QPushButton::clicked, [&besideClicked] { ++besideClicked; });
    QApplication::processEvents();
    testing::clickAt(row, QPoint(row->width() / 2, row->height() - 2), kClock + 30'000);
    testing::clickAt(beside, QPoint(beside->width() / 2, 1), kClock + 30'000 + quickly());
    EXPECT_EQ(rowOpened, 2);
    EXPECT_EQ(besideClicked, 1) << "a click on what the first did not change was dropped";
}

TEST_F(PointerGuardTest, ADoubleClickOnARowThatTheFirstClickMovedOpensNothing)
{
    // The list's rows as the screens make them: tiles, made anew at every
    // change. Opening a record takes it from the list (it moves to the
    // detail), so the next row moves up under the pointer.
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setSpacing(0);
    QStringList records{u"First"_qs, u"Second"_qs, u"Third"_qs};
    QStringList opened;
    std::function<void()> render = [&] {
        while (QLayoutItem *item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString &record : records) {
            auto *tile = new ListTile;
            tile->setTitle(record, tile->font());
            QObject::connect(tile, &ListTile::clicked, list, [&, record] {
                opened.append(record);
                records.removeOne(record);
                render();
            });
            rows->addWidget(tile);
        }
        rows->addStretch(1);
    };
    render();
    ASSERT_NO_FATAL_FAILURE(show(list));
    QApplication::processEvents();
    auto *first = list->findChild<ListTile *>();
    const QPoint onFirst = first->mapTo(list, first->rect().center());

    testing::clickAt(list->childAt(onFirst), list->childAt(onFirst)->mapFrom(list, onFirst), kClock + 30'000);
    ASSERT_EQ(opened, QStringList{u"First"_qs});
    QApplication::processEvents();
    QWidget *under = list->childAt(onFirst);
    ASSERT_NE(under, nullptr);
    // The second press of a double click that Qt did not pair with the first
    // (the press under it changed) comes as a press of its own.
    testing::clickAt(under, under->mapFrom(list, onFirst), kClock + 30'000 + quickly());
    QApplication::processEvents();
    EXPECT_EQ(opened, QStringList{u"First"_qs}) << "the double click's second press opened the row that moved up";
}

TEST_F(PointerGuardTest, ADoubleClickOnWhatStaysOpensIt)
{
    auto *list = new QListWidget;
    list->addItems({u"First"_qs, u"Second"_qs, u"Third"_qs});
    QStringList opened;
    QObject::connect(list, &QListWidget::itemDoubleClicked,
                     [&opened](QListWidgetItem *item) { opened.append(item->text()); });
    ASSERT_NO_FATAL_FAILURE(show(list));
    const QPoint onSecond = list->visualItemRect(list->item(1)).center();

    testing::clickAt(list->viewport(), onSecond, kClock + 40'000);
    testing::clickAt(list->viewport(), onSecond, kClock + 40'000 + quickly(), true);
    EXPECT_EQ(opened, QStringList{u"Second"_qs});
}

} // namespace

// A save's failure comes into its dialog where the user pressed its button:
// neither the fields nor the buttons move from under the pointer, whether
// the dialog stands at the height its layout needs or was made taller, and
// whether the failure fits the line's room or grows the dialog (a line made
// between the fields and the buttons comes to stand under the buttons).
TEST_F(PointerGuardTest, AFailedSaveMovesNothingUnderThePointer)
{
    struct Case
    {
        const char *name;
        QString failure;
        int extraHeight; // beyond what the dialog's layout needs
        // The line under the buttons, a text area over them taking the
        // dialog's spare height (as a form's description does).
        bool underTheButtons = false;
    };
    const QString shortFailure = u"Error: the service did not answer."_qs;
    const QString longFailure = u"Error: the service refused the address, since it names a host that the gateway "
                                "does not know, nor any of the agents that are registered with it today. "_qs.repeated(4);
    const std::vector<Case> cases{
        {"short, at its height", shortFailure, 0},
        {"short, made taller", shortFailure, 120},
        {"long, at its height", longFailure, 0},
        {"long, made taller", longFailure, 120},
        {"long, under the buttons of a taller dialog with a text area", longFailure, 80, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog dialog(&window);
        auto *column = new QVBoxLayout(&dialog);
        auto *field = new QLineEdit(&dialog);
        column->addWidget(field);
        QPlainTextEdit *area = nullptr;
        if (c.underTheButtons) {
            area = new QPlainTextEdit(&dialog);
            column->addWidget(area, 1);
        }
        auto *failure = new QLabel(&dialog);
        failure->setWordWrap(true);
        failure->hide();
        if (!c.underTheButtons)
            column->addWidget(failure);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new QPushButton(u"Cancel"_qs, &dialog);
        buttons->addWidget(cancel);
        auto *saveButton = new QPushButton(u"Save"_qs, &dialog);
        buttons->addWidget(saveButton);
        column->addLayout(buttons);
        if (c.underTheButtons)
            column->addWidget(failure);
        auto *save = new DialogSave(&dialog);
        save->addControl(cancel);
        save->addButton(saveButton, u"Saving…"_qs);
        save->showFailureIn(failure, [text = c.failure](std::exception_ptr) { return text; });
        dialog.resize(400, dialog.sizeHint().height() + c.extraHeight);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QApplication::processEvents();
        const QPoint fieldAt = field->mapToGlobal(QPoint());
        const QPoint buttonAt = saveButton->mapToGlobal(QPoint());
        const int areaHeight = area ? area->height() : 0;

        save->run([]() -> QCoro::Task<void> {
            throw std::runtime_error("refused");
            co_return;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return failure->isVisible(); }));
        // The line is the dialog's failure display.
        EXPECT_TRUE(isFailureDisplay(failure));
        QApplication::processEvents();
        EXPECT_EQ(saveButton->mapToGlobal(QPoint()), buttonAt);
        EXPECT_EQ(field->mapToGlobal(QPoint()), fieldAt);
        if (area)
            EXPECT_EQ(area->height(), areaHeight) << "the text area gave its room to the failure";
        // The failure is shown whole.
        EXPECT_GE(failure->height(), failure->heightForWidth(failure->width()));
    }
}
