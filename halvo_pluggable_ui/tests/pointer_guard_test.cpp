// The wheel scrolls a form without changing a value the user did not touch,
// and a quick second press lands only where the first one did.
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/chip_strip.h"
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

    // What the user clicked takes the wheel.
    auto *spin = form->findChild<QSpinBox *>(u"spin box"_qs);
    scroller->ensureWidgetVisible(spin);
    QApplication::processEvents();
    testing::clickAt(spin, QPoint(8, spin->height() / 2), 10'000'000);
    ASSERT_TRUE(spin->hasFocus());
    testing::turnWheelOver(spin, spin->rect().center(), 1);
    EXPECT_EQ(spin->value(), 51);
}

// The focus a page or dialog gives as it opens is not the user's aim: the
// wheel leaves such a control alone until the user takes it up by a click,
// Tab or the keys.
TEST_F(PointerGuardTest, TheWheelChangesOnlyAControlTheUserTookUp)
{
    struct Way
    {
        const char *name;
        std::function<void(QWidget *before, QSlider *slider)> focus;
        bool takesWheel;
    };
    const std::vector<Way> ways{
        {"focused by the page's code", [](QWidget *, QSlider *slider) { slider->setFocus(); }, false},
        {"focused as its dialog opened", [](QWidget *, QSlider *) {}, false},
        {"clicked", [](QWidget *, QSlider *slider) { testing::clickAt(slider, QPoint(4, 4), 11'000'000); }, true},
        {"reached by Tab",
         [](QWidget *before, QSlider *) {
             before->setFocus();
             QTest::keyClick(before, Qt::Key_Tab);
         },
         true},
        {"worked by the keys",
         [](QWidget *, QSlider *slider) {
             slider->setFocus();
             QTest::keyClick(slider, Qt::Key_Right);
             QTest::keyClick(slider, Qt::Key_Left);
         },
         true},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        // The terminal's look: a dialog whose first control is a slider.
        QDialog dialog(&window);
        auto *column = new QVBoxLayout(&dialog);
        auto *before = new QLineEdit(&dialog);
        before->setFocusPolicy(Qt::ClickFocus);
        column->addWidget(before);
        auto *slider = new QSlider(Qt::Horizontal, &dialog);
        slider->setRange(8, 28);
        slider->setValue(12);
        column->addWidget(slider);
        column->addWidget(new QPushButton(u"Alle Agents"_qs, &dialog));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        QApplication::processEvents();
        way.focus(before, slider);
        QApplication::processEvents();
        ASSERT_TRUE(slider->hasFocus());
        const int at = slider->value();
        testing::turnWheelOver(slider, slider->rect().center(), 1);
        testing::turnWheelOver(slider, slider->rect().center(), 1);
        if (way.takesWheel)
            EXPECT_NE(slider->value(), at) << "what the user took up takes the wheel";
        else
            EXPECT_EQ(slider->value(), at) << "the wheel changed a value the user did not touch";
    }
}

// A tab strip whose tabs do not all fit scrolls sideways by a touchpad or a
// sideways wheel, and never switches its tab by them.
TEST_F(PointerGuardTest, ATouchpadScrollsATabStripThatOverflows)
{
    struct Motion
    {
        const char *name;
        QPoint angle;
        QPoint pixels;
    };
    const std::vector<Motion> motions{
        {"sideways wheel", {-120, 0}, {}},
        {"touchpad", {-60, 0}, {-60, 0}},
    };
    for (const Motion &motion : motions) {
        SCOPED_TRACE(motion.name);
        QWidget strip;
        auto *tabs = new QTabBar(&strip);
        tabs->setUsesScrollButtons(true);
        tabs->setExpanding(false);
        for (const QString &name : {u"Direkte Grants"_qs, u"Gruppen-Grants"_qs, u"Ausstehende Grants"_qs,
                                    u"Abgelaufene Grants"_qs, u"Widerrufene Grants"_qs})
            tabs->addTab(name);
        tabs->setGeometry(0, 0, 220, tabs->sizeHint().height());
        strip.resize(220, 80);
        strip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
        QApplication::processEvents();
        const int firstAt = tabs->tabRect(0).left();
        for (int i = 0; i < 3; ++i)
            testing::scrollOver(tabs, QPoint(60, tabs->height() / 2), motion.angle, motion.pixels);
        EXPECT_LT(tabs->tabRect(0).left(), firstAt) << "the strip did not scroll";
        EXPECT_EQ(tabs->currentIndex(), 0) << "the motion switched the tab";
    }
    // The kit's strip of chips, by a sideways swipe that drifts a little.
    QWidget holder;
    auto *chips = new ChipStrip(&holder);
    for (const QString &name : {u"Terminal"_qs, u"Vorschau"_qs, u"Dokumente"_qs, u"Verlauf"_qs, u"Notizen"_qs})
        chips->addChip(new QPushButton(name, chips->content()));
    chips->setGeometry(0, 0, 180, 48);
    holder.resize(180, 60);
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    QApplication::processEvents();
    testing::scrollOver(chips->viewport(), QPoint(20, 20), {-60, 6}, {-60, 6});
    EXPECT_GT(chips->horizontalScrollBar()->value(), 0) << "the swipe did not scroll the chips";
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

// On a list that stays as it was, quick presses reach the rows pressed: a
// double click opens its row, and two rows clicked in turn near their edge
// are two clicks.
TEST_F(PointerGuardTest, QuickPressesOnAListThatStaysReachTheRowsPressed)
{
    auto *list = new QListWidget;
    list->addItems({u"First"_qs, u"Second"_qs, u"Third"_qs});
    QStringList opened;
    QStringList clicked;
    QObject::connect(list, &QListWidget::itemDoubleClicked,
                     [&opened](QListWidgetItem *item) { opened.append(item->text()); });
    QObject::connect(list, &QListWidget::itemClicked, [&clicked](QListWidgetItem *item) { clicked.append(item->text()); });
    ASSERT_NO_FATAL_FAILURE(show(list));
    const QPoint onSecond = list->visualItemRect(list->item(1)).center();

    testing::clickAt(list->viewport(), onSecond, kClock + 40'000);
    testing::clickAt(list->viewport(), onSecond, kClock + 40'000 + quickly(), true);
    EXPECT_EQ(opened, QStringList{u"Second"_qs});

    clicked.clear();
    const QRect first = list->visualItemRect(list->item(0));
    testing::clickAt(list->viewport(), QPoint(first.center().x(), first.bottom() - 1), kClock + 70'000);
    testing::clickAt(list->viewport(), QPoint(first.center().x(), first.bottom() + 2), kClock + 70'000 + quickly());
    EXPECT_EQ(clicked, (QStringList{u"First"_qs, u"Second"_qs}));
}

// What stands under `global` in `top`, as a press there goes to it.
QWidget *under(QWidget *top, QPoint global)
{
    QWidget *child = top->childAt(top->mapFromGlobal(global));
    return child ? child : top;
}

// A click on a row that opens something over the place pressed: a quick
// second press (a double click, or a second click) falls on what opened,
// not through it, and moves no focus. What opened stays open.
TEST_F(PointerGuardTest, ASecondPressDoesNotLandOnWhatTheFirstOpened)
{
    struct Case
    {
        const char *name;
        // Opens what the row opens; answers the window the second press
        // goes to and whether what opened is still open.
        std::function<std::pair<QWidget *, std::function<bool()>>(QWidget *row)> open;
    };
    const std::vector<Case> cases{
        {"a sheet over the window",
         [](QWidget *row) {
             auto *content = new QWidget;
             auto *fields = new QVBoxLayout(content);
             fields->addWidget(new QLabel(u"Interaction Detail"_qs));
             fields->addWidget(new QLineEdit);
             QPointer<BottomSheet> sheet = BottomSheet::open(row, content, {0.9, 0.3, 0.95, false, false});
             return std::pair<QWidget *, std::function<bool()>>{
                 row->window(), [sheet] { return sheet && sheet->isVisible() && !sheet->isClosing(); }};
         }},
        {"a dialog whose field comes under the pointer",
         [](QWidget *row) {
             auto *dialog = new QDialog(row->window());
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             auto *column = new QVBoxLayout(dialog);
             auto *field = new QLineEdit(dialog);
             field->setMinimumHeight(60);
             column->addWidget(field);
             auto *close = new QPushButton(u"Close"_qs, dialog);
             column->addWidget(close);
             QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
             dialog->show();
             EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
             const QPoint pointer = row->mapToGlobal(row->rect().center());
             dialog->move(dialog->pos() + pointer - field->mapToGlobal(field->rect().center()));
             close->setFocus();
             QPointer<QDialog> open = dialog;
             return std::pair<QWidget *, std::function<bool()>>{dialog, [open] { return open && open->isVisible(); }};
         }},
        {"a card's expansion",
         [](QWidget *row) {
             // The row is the card: it grows by its details, and a click on
             // it folds them again.
             auto *details = row->findChild<QWidget *>(u"details"_qs);
             details->setVisible(!details->isVisible());
             return std::pair<QWidget *, std::function<bool()>>{row->window(),
                                                                 [details] { return details->isVisible(); }};
         }},
    };
    unsigned long clock = kClock + 100'000;
    for (const Case &c : cases) {
        for (bool secondOfDouble : {true, false}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(secondOfDouble ? "double click" : "second click");
            clock += 10'000;
            QWidget frame;
            auto *column = new QVBoxLayout(&frame);
            auto *row = new ListTile(&frame);
            row->setTitle(u"Review Feedback"_qs, row->font());
            auto *details = new QLabel(u"Zuletzt: gestern"_qs, row);
            details->setObjectName(u"details"_qs);
            details->setMinimumHeight(120);
            details->hide();
            row->layout()->addWidget(details);
            column->addWidget(row);
            column->addStretch(1);
            auto *field = new QLineEdit(&frame);
            column->addWidget(field);
            int opened = 0;
            std::function<bool()> stillOpen;
            QWidget *secondGoesTo = nullptr;
            QObject::connect(row, &ListTile::clicked, &frame, [&] {
                ++opened;
                std::tie(secondGoesTo, stillOpen) = c.open(row);
            });
            frame.resize(420, 400);
            frame.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
            frame.activateWindow();
            field->setFocus();
            QApplication::processEvents();
            const QPoint pointer = row->mapToGlobal(QPoint(row->width() / 2, 12));

            testing::clickAt(row, row->mapFromGlobal(pointer), clock);
            QApplication::processEvents();
            ASSERT_EQ(opened, 1);
            ASSERT_TRUE(secondGoesTo && stillOpen());
            QWidget *focused = QApplication::focusWidget();
            QWidget *target = under(secondGoesTo, pointer);
            testing::clickAt(target, target->mapFromGlobal(pointer), clock + quickly(), secondOfDouble);
            QApplication::processEvents();
            EXPECT_EQ(opened, 1) << "the second press went through to the row";
            EXPECT_TRUE(stillOpen()) << "the second press closed what the first opened";
            EXPECT_EQ(QApplication::focusWidget(), focused) << "a dropped press moved the focus";
            if (auto *dialog = qobject_cast<QDialog *>(secondGoesTo))
                delete dialog;
        }
    }
}

// A retry that brings the list under the pointer: a quick second press
// does not open the row that came where the error view stood.
TEST_F(PointerGuardTest, ARowThatLoadsUnderThePointerIsNotOpenedByTheRetry)
{
    QWidget frame;
    auto *column = new QVBoxLayout(&frame);
    auto *error = new QWidget(&frame);
    auto *errorColumn = new QVBoxLayout(error);
    auto *again = new QPushButton(u"Nochmal"_qs, error);
    again->setMinimumHeight(60);
    errorColumn->addWidget(again);
    column->addWidget(error);
    column->addStretch(1);
    int opened = 0;
    QObject::connect(again, &QPushButton::clicked, &frame, [&] {
        // The error view goes, out of the tree at once; the rows come.
        error->hide();
        error->setParent(nullptr);
        error->deleteLater();
        for (const QString &title : {u"Erster"_qs, u"Zweiter"_qs}) {
            auto *tile = new ListTile(&frame);
            tile->setTitle(title, tile->font());
            tile->setMinimumHeight(60);
            QObject::connect(tile, &ListTile::clicked, &frame, [&opened] { ++opened; });
            column->insertWidget(0, tile);
        }
        frame.layout()->activate();
    });
    frame.resize(420, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QApplication::processEvents();
    const QPoint pointer = again->mapToGlobal(again->rect().center());

    testing::clickAt(again, again->rect().center(), kClock + 60'000);
    QApplication::processEvents();
    ASSERT_EQ(frame.findChildren<ListTile *>().size(), 2);
    QWidget *tile = under(&frame, pointer);
    testing::clickAt(tile, tile->mapFromGlobal(pointer), kClock + 60'000 + quickly(), true);
    QApplication::processEvents();
    EXPECT_EQ(opened, 0) << "the second press opened the row that loaded";
    // A click of its own, later, opens it.
    testing::clickAt(tile, tile->mapFromGlobal(pointer), kClock + 61'000);
    EXPECT_EQ(opened, 1);
}

// Quick presses on what the first click left as it was are clicks of their
// own: the next tile near the edge of the first, the same control made anew
// in its place.
TEST_F(PointerGuardTest, AQuickPressOnWhatStayedIsAClickOfItsOwn)
{
    // Tiles: the second just below the first's edge.
    QWidget frame;
    auto *column = new QVBoxLayout(&frame);
    column->setSpacing(0);
    QStringList opened;
    for (const QString &title : {u"Erster"_qs, u"Zweiter"_qs}) {
        auto *tile = new ListTile(&frame);
        tile->setTitle(title, tile->font());
        QObject::connect(tile, &ListTile::clicked, &frame, [&opened, title] { opened.append(title); });
        column->addWidget(tile);
    }
    // A button made anew at every press, as a page draws its controls again.
    int pressedAgain = 0;
    std::function<void()> makeButton = [&] {
        auto *button = new QPushButton(u"Aktualisieren"_qs, &frame);
        button->setObjectName(u"refresh"_qs);
        column->insertWidget(2, button);
        QObject::connect(button, &QPushButton::clicked, &frame, [&, button] {
            ++pressedAgain;
            button->hide();
            button->deleteLater();
            makeButton();
            frame.layout()->activate();
        });
    };
    makeButton();
    column->addStretch(1);
    frame.resize(420, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QApplication::processEvents();
    const QList<ListTile *> tiles = frame.findChildren<ListTile *>();
    ASSERT_EQ(tiles.size(), 2);
    testing::clickAt(tiles[0], QPoint(20, tiles[0]->height() - 2), kClock + 80'000);
    testing::clickAt(tiles[1], QPoint(20, 1), kClock + 80'000 + quickly());
    EXPECT_EQ(opened, (QStringList{u"Erster"_qs, u"Zweiter"_qs}));

    auto *button = frame.findChild<QPushButton *>(u"refresh"_qs);
    const QPoint pointer = button->mapToGlobal(button->rect().center());
    testing::clickAt(button, button->rect().center(), kClock + 90'000);
    QApplication::processEvents();
    QWidget *again = under(&frame, pointer);
    ASSERT_NE(again, button);
    testing::clickAt(again, again->mapFromGlobal(pointer), kClock + 90'000 + quickly());
    QApplication::processEvents();
    EXPECT_EQ(pressedAgain, 2) << "the second click on the control made anew in its place was dropped";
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
