// What a user typed into a dialog or sheet goes only when they say so: every
// way of closing one asks first, its own Cancel too.
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "platform/linux/quit_on_termination.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"
#include "testing/closing_ways.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <QDialog>
#include <QLabel>
#include <QStackedWidget>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <stdexcept>
#include <string_view>

using namespace halvo_pluggable_ui;
using testing::answerDropQuestion;
using testing::closingWays;
using testing::dropQuestion;
using testing::isClosed;
using testing::waitUntil;

namespace {

// A dialog or a sheet with a text field and its own Cancel.
struct Closable
{
    QPointer<QWidget> widget; // the dialog, or the sheet
    QPointer<QWidget> content; // what holds the field
    QPointer<QLineEdit> field;
    QPointer<QPushButton> cancel;
};

void fillIn(QWidget *content, Closable &into)
{
    into.content = content;
    auto *column = new QVBoxLayout(content);
    into.field = new QLineEdit(content);
    column->addWidget(into.field);
    into.cancel = new QPushButton(u"Abbrechen"_qs, content);
    column->addWidget(into.cancel);
}

class DialogGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    Closable open(const testing::ClosingWay &way)
    {
        Closable opened;
        if (way.sheet) {
            fillIn(new QWidget, opened);
            BottomSheet *sheet =
                BottomSheet::open(&window, opened.content, BottomSheet::Size{0.5, 0.3, 0.9, false, true});
            QObject::connect(opened.cancel, &QPushButton::clicked, sheet, &BottomSheet::close);
            opened.widget = sheet;
        } else {
            auto *dialog = new QDialog(&window);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            fillIn(dialog, opened);
            QObject::connect(opened.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
            opened.widget = dialog;
            dialog->open();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        QApplication::processEvents();
        opened.field->setFocus();
        return opened;
    }

    // Asked, "Bleiben" keeps it open with what it holds; asked again,
    // "Verwerfen" closes it.
    static void asksAndKeepsOnStay(const testing::ClosingWay &way, const Closable &c)
    {
        const QString held = c.field->text();
        way.take(c.widget, c.field);
        ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; })) << "closed without asking";
        EXPECT_FALSE(isClosed(c.widget));
        ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputStay"));
        ASSERT_TRUE(testing::drainEvents());
        ASSERT_FALSE(isClosed(c.widget)) << "closed after Bleiben";
        EXPECT_EQ(c.field->text(), held);
        way.take(c.widget, c.field);
        ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }));
        ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputDiscard"));
        EXPECT_TRUE(waitUntil([&] { return isClosed(c.widget); }));
    }

    QWidget window;
};

} // namespace

TEST_F(DialogGuardTest, EachWayOfClosingAsksWhereTextWasTypedAndKeepsItOnStay)
{
    for (const testing::ClosingWay &way : testing::closingWays()) {
        SCOPED_TRACE(way.name);
        Closable typed = open(way);
        QTest::keyClicks(typed.field, u"Zugang fuer Anna"_qs);
        ASSERT_NO_FATAL_FAILURE(asksAndKeepsOnStay(way, typed));

        // Nothing typed: it closes at once.
        Closable empty = open(way);
        way.take(empty.widget, empty.field);
        EXPECT_TRUE(waitUntil([&] { return isClosed(empty.widget); }));
        EXPECT_EQ(dropQuestion(), nullptr);

        // Its own Cancel, clicked or pressed by key, asks the same.
        Closable cancelled = open(way);
        QTest::keyClicks(cancelled.field, u"Zugang"_qs);
        const testing::ClosingWay byClick{"its Cancel clicked", way.sheet, false, [&](QWidget *, QWidget *) {
                                              QTest::mouseClick(cancelled.cancel, Qt::LeftButton);
                                          }};
        ASSERT_NO_FATAL_FAILURE(asksAndKeepsOnStay(byClick, cancelled));
        Closable byKey = open(way);
        QTest::keyClicks(byKey.field, u"Zugang"_qs);
        const testing::ClosingWay bySpace{"its Cancel by Space", way.sheet, false, [&](QWidget *, QWidget *) {
                                              byKey.cancel->setFocus();
                                              QTest::keyClick(byKey.cancel, Qt::Key_Space);
                                          }};
        ASSERT_NO_FATAL_FAILURE(asksAndKeepsOnStay(bySpace, byKey));

        // With nothing typed it closes at once.
        Closable untouched = open(way);
        QTest::mouseClick(untouched.cancel, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return isClosed(untouched.widget); }));
        EXPECT_EQ(dropQuestion(), nullptr);
        ASSERT_TRUE(testing::drainEvents());
    }
}

// A dialog whose work is more than its text (a screenshot, a drawing) says
// so, and is asked about as typed text is.
TEST_F(DialogGuardTest, MarkedWorkIsAskedAboutLikeTypedText)
{
    for (const testing::ClosingWay &way : testing::closingWays()) {
        SCOPED_TRACE(way.name);
        auto holds = std::make_shared<bool>(true);
        Closable marked = open(way);
        setHoldsUserWork(marked.content, [holds] { return *holds; });
        ASSERT_NO_FATAL_FAILURE(asksAndKeepsOnStay(way, marked));

        // The work gone (sent, or dropped by the dialog itself): at once.
        *holds = false;
        Closable done = open(way);
        setHoldsUserWork(done.content, [holds] { return *holds; });
        way.take(done.widget, done.field);
        EXPECT_TRUE(waitUntil([&] { return isClosed(done.widget); }));
        EXPECT_EQ(dropQuestion(), nullptr);
        ASSERT_TRUE(testing::drainEvents());
    }
}

// Closing the program, by the window manager's close of its main window or
// by its quit key, asks once where any of its windows holds typed text (the
// window's page, a dialog over it, a page shown as a window of its own);
// "Bleiben" keeps every window with its text, "Verwerfen" closes them all.
// A page's own window asks only about what it holds.
TEST_F(DialogGuardTest, ClosingTheProgramAsksOnceWhereAnyWindowHoldsTypedText)
{
    auto *column = new QVBoxLayout(&window);
    auto *onPage = new QLineEdit(&window);
    column->addWidget(onPage);
    // A dialog over the window and a page pushed where no navigator is:
    // a window of its own.
    struct Windows
    {
        QPointer<QDialog> dialog;
        QPointer<QLineEdit> inDialog;
        QPointer<QWidget> page;
        QPointer<QLineEdit> onPageWindow;
    };
    const auto openWindows = [&] {
        Windows opened;
        opened.dialog = new QDialog(&window);
        opened.dialog->setAttribute(Qt::WA_DeleteOnClose);
        opened.inDialog = new QLineEdit(opened.dialog);
        opened.dialog->show();
        opened.page = new QWidget;
        opened.onPageWindow = new QLineEdit(opened.page);
        pushPage(&window, opened.page);
        EXPECT_TRUE(opened.page->isWindow());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(opened.page));
        return opened;
    };
    const std::vector<std::pair<const char *, std::function<void()>>> ways{
        {"the window manager's close", [&] { testing::closeByWindowManager(&window); }},
        {"the quit key", [&] { quitAfterAsking(&window); }},
    };
    for (const char *where : {"on the page", "in a dialog", "on a page window", "nowhere"}) {
        for (const auto &[name, take] : ways) {
            SCOPED_TRACE(name);
            SCOPED_TRACE(where);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            onPage->clear();
            const Windows opened = openWindows();
            QLineEdit *typedInto = where == std::string_view("on the page")   ? onPage
                                   : where == std::string_view("in a dialog") ? opened.inDialog.data()
                                   : where == std::string_view("nowhere")     ? nullptr
                                                                             : opened.onPageWindow.data();
            if (typedInto) {
                QTest::keyClicks(typedInto, u"Notiz"_qs);
                take();
                ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; })) << "closed without asking";
                ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputStay"));
                ASSERT_TRUE(testing::drainEvents());
                EXPECT_TRUE(window.isVisible() && opened.dialog && opened.dialog->isVisible() && opened.page
                            && opened.page->isVisible())
                    << "closed after Bleiben";
                EXPECT_EQ(typedInto->text(), u"Notiz");
                take();
                ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }));
                ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputDiscard"));
            } else {
                take();
            }
            // The window closes (with the last main window, the program
            // ends, and every window with it).
            EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
            EXPECT_EQ(dropQuestion(), nullptr) << "asked twice";
            for (QWidget *other : {static_cast<QWidget *>(opened.dialog.data()), opened.page.data()}) {
                if (other)
                    other->close();
            }
        }
    }

    // A page's own window asks about what it holds, not about the page under it.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::keyClicks(onPage, u"Notiz"_qs);
    const Windows opened = openWindows();
    QTest::keyClicks(opened.onPageWindow, u"Antwort"_qs);
    testing::closeByWindowManager(opened.page);
    ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; })) << "the page window closed without asking";
    ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputStay"));
    EXPECT_TRUE(opened.page && opened.page->isVisible());
    opened.onPageWindow->clear();
    testing::closeByWindowManager(opened.page);
    EXPECT_TRUE(waitUntil([&] { return !opened.page || !opened.page->isVisible(); }));
    EXPECT_EQ(dropQuestion(), nullptr);
    EXPECT_TRUE(window.isVisible());
    onPage->clear();
}

// The watch over typed text that goes without the question names a form that
// a screen deletes its own way, and passes one that goes through the guard.
TEST_F(DialogGuardTest, TheDropWatchNamesAFormDeletedAroundTheGuard)
{
    auto *column = new QVBoxLayout(&window);
    const auto openForm = [&] {
        auto *form = new QWidget(&window);
        form->setObjectName(u"plantedForm"_qs);
        auto *field = new QLineEdit(form);
        column->addWidget(form);
        form->show();
        QTest::keyClicks(field, u"Einkaufen"_qs);
        return form;
    };
    testing::TypedDropWatch watch;
    // Around the guard: hidden and deleted at once.
    QWidget *planted = openForm();
    planted->hide();
    planted->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(watch.dropped(), QStringList{u"QWidget plantedForm"_qs});

    // Through the guard, dropped on "Verwerfen": nothing to name.
    QWidget *guarded = openForm();
    closeAfterAsking(guarded, [guarded] {
        guarded->hide();
        guarded->deleteLater();
    });
    ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputDiscard"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(watch.dropped().size(), 1) << watch.dropped().join(u", "_qs).toStdString();

    // Around the guard, deleted at once: its field is named as it goes.
    delete openForm();
    EXPECT_EQ(watch.dropped(), (QStringList{u"QWidget plantedForm"_qs, u"QLineEdit "_qs}));
    // The same through the guard, and after the program emptied the field
    // or marked what it holds as stored: nothing more to name.
    QWidget *deleted = openForm();
    closeAfterAsking(deleted, [deleted] { delete deleted; });
    ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputDiscard"));
    QWidget *emptied = openForm();
    emptied->findChild<QLineEdit *>()->clear();
    delete emptied;
    QWidget *stored = openForm();
    markAsSaved(stored->findChild<QLineEdit *>(), u"Einkaufen"_qs);
    delete stored;
    EXPECT_EQ(watch.dropped().size(), 2) << watch.dropped().join(u", "_qs).toStdString();

    // Work beyond text deleted around the guard is named; typed text whose
    // register of unsaved work keeps it past its widget is not.
    auto *marked = new QWidget(&window);
    marked->setObjectName(u"plantedDrawing"_qs);
    setHoldsUserWork(marked, [] { return true; });
    marked->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(watch.dropped().size(), 3);
    EXPECT_EQ(watch.dropped().value(2), u"QWidget plantedDrawing"_qs);
    auto *work = new UnsavedWork(&window);
    for (const bool later : {true, false}) {
        auto *kept = new QWidget(&window);
        auto *field = new QLineEdit(kept);
        column->addWidget(kept);
        kept->show();
        work->put({.key = u"terminal:m/s/w"_qs, .data = QVariantMap{{u"text"_qs, u"make deploy"_qs}}, .shownIn = kept});
        QTest::keyClicks(field, u"make deploy"_qs);
        ASSERT_TRUE(testing::drainEvents());
        if (later) {
            kept->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            delete kept;
        }
    }
    EXPECT_EQ(watch.dropped().size(), 3) << watch.dropped().join(u", "_qs).toStdString();

    // The register keeps what its item holds, not every field beside it: a
    // second field of the pane whose draft it keeps goes with its text.
    for (const bool later : {true, false}) {
        SCOPED_TRACE(later ? "deleted later" : "deleted at once");
        const qsizetype before = watch.dropped().size();
        auto *pane = new QWidget(&window);
        pane->setObjectName(u"plantedPane"_qs);
        auto *draft = new QLineEdit(pane);
        auto *beside = new QLineEdit(pane);
        beside->setObjectName(u"besideDraft"_qs);
        auto *rows = new QVBoxLayout(pane);
        rows->addWidget(draft);
        rows->addWidget(beside);
        column->addWidget(pane);
        pane->show();
        work->put({.key = u"terminal:m/s/w"_qs, .data = QVariantMap{{u"text"_qs, u"make"_qs}}, .shownIn = pane});
        QTest::keyClicks(draft, u"make"_qs);
        QTest::keyClicks(beside, u"Notiz"_qs);
        ASSERT_TRUE(testing::drainEvents());
        if (later) {
            pane->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            delete pane;
        }
        EXPECT_EQ(watch.dropped().mid(before),
                  QStringList{later ? u"QWidget plantedPane"_qs : u"QLineEdit besideDraft"_qs})
            << watch.dropped().join(u", "_qs).toStdString();
    }
    work->drop(u"terminal:m/s/w"_qs);

    // A page opened as a window hidden by code with typed text is named as
    // it hides, though nothing deletes it.
    const qsizetype beforeHidden = watch.dropped().size();
    QWidget pageWindow;
    pageWindow.setObjectName(u"plantedPageWindow"_qs);
    auto *onPage = new QLineEdit(&pageWindow);
    pageWindow.show();
    QTest::keyClicks(onPage, u"Antwort"_qs);
    ASSERT_TRUE(testing::drainEvents());
    pageWindow.hide();
    EXPECT_EQ(watch.dropped().mid(beforeHidden), QStringList{u"QWidget plantedPageWindow"_qs});
    delete work;
}

// The watch names a dialog that the program's code closes while it holds
// typed text (a timer, an answer, a page that goes), and passes the ways a
// user closes one as they say: its own Cancel clicked, the guard's
// "Verwerfen", and a save that stored the text.
TEST_F(DialogGuardTest, TheDropWatchNamesADialogClosedByCodeWithTypedText)
{
    const testing::ClosingWay &escape = closingWays().front();
    ASSERT_FALSE(escape.sheet);
    testing::TypedDropWatch watch;
    struct Close
    {
        const char *name;
        std::function<void(Closable &)> close;
        bool named;
    };
    const Close closes[] = {
        {"closed by code", [](Closable &c) { qobject_cast<QDialog *>(c.widget.data())->reject(); }, true},
        {"closed by a timer",
         [](Closable &c) {
             QTimer::singleShot(0, c.widget.data(), [d = c.widget] { d->close(); });
             ASSERT_TRUE(waitUntil([&] { return isClosed(c.widget); }));
         },
         true},
        {"its Cancel clicked, then Verwerfen",
         [](Closable &c) {
             QTest::mouseClick(c.cancel, Qt::LeftButton);
             ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }));
             answerDropQuestion("dropInputDiscard");
         },
         false},
        {"Verwerfen",
         [&](Closable &c) {
             escape.take(c.widget, c.field);
             ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }));
             answerDropQuestion("dropInputDiscard");
         },
         false},
        {"saved, then closed by code",
         [](Closable &c) {
             markTypedAsSaved(c.widget);
             qobject_cast<QDialog *>(c.widget.data())->accept();
         },
         false},
        // A click on a button that neither says it cancels nor accepts is
        // no leave to drop what was typed.
        {"closed by its other button",
         [](Closable &c) {
             auto *other = new QPushButton(u"Weiter"_qs, c.content);
             QObject::connect(other, &QPushButton::clicked, c.widget.data(), [d = c.widget] { d->close(); });
             other->show();
             QTest::mouseClick(other, Qt::LeftButton);
         },
         true},
    };
    for (const Close &close : closes) {
        SCOPED_TRACE(close.name);
        const qsizetype before = watch.dropped().size();
        Closable c = open(escape);
        QTest::keyClicks(c.field, u"Einkaufen"_qs);
        ASSERT_NO_FATAL_FAILURE(close.close(c));
        ASSERT_TRUE(waitUntil([&] { return isClosed(c.widget); }));
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_EQ(watch.dropped().mid(before), close.named ? QStringList{u"QDialog "_qs} : QStringList())
            << watch.dropped().join(u", "_qs).toStdString();
    }
}

// Work that the register of unsaved work keeps outside every shown field (a
// chat draft of another page, a terminal's draft whose pane went) is asked
// about by each way the program ends, in the language of the page it is on
// and naming that page; "Bleiben" keeps the program and the work,
// "Verwerfen" ends the program. Nothing held, nothing is asked.
TEST_F(DialogGuardTest, EndingTheProgramAsksAboutTheWorkTheRegisterKeeps)
{
    auto *shell = new QWidget(&window);
    auto *work = new UnsavedWork(shell);
    struct Case
    {
        PageLanguage language;
        QString title;
        QString text;
    };
    const std::vector<Case> cases{
        {PageLanguage::german, u"Eingabe verwerfen?"_qs, u"Was du auf „Home“ eingegeben hast, geht verloren."_qs},
        {PageLanguage::english, u"Discard what you typed?"_qs, u"What you typed on “Home” will be lost."_qs},
    };
    const std::vector<std::pair<const char *, std::function<void()>>> ways{
        {"the window manager's close", [&] { testing::closeByWindowManager(&window); }},
        {"the quit key", [&] { quitAfterAsking(&window); }},
    };
    for (const Case &c : cases) {
        for (const auto &[name, take] : ways) {
            SCOPED_TRACE(name);
            SCOPED_TRACE(c.title.toStdString());
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            int broughtTo = 0;
            work->put({.key = u"chat:plugin:home"_qs, .pageTitle = u"Home"_qs, .language = c.language,
                       .bringTo = [&broughtTo] { ++broughtTo; }});
            take();
            ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; })) << "ended without asking";
            EXPECT_EQ(dropQuestion()->windowTitle(), c.title);
            EXPECT_EQ(dropQuestion()->findChild<QLabel *>(u"dropInputText"_qs)->text(), c.text);
            ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputStay"));
            ASSERT_TRUE(testing::drainEvents());
            EXPECT_TRUE(window.isVisible()) << "ended after Bleiben";
            EXPECT_TRUE(work->find(u"chat:plugin:home"_qs));
            EXPECT_EQ(broughtTo, 1) << "not shown the work after Bleiben";
            take();
            ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }));
            ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputDiscard"));
            EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
            work->drop(u"chat:plugin:home"_qs);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            take();
            EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
            EXPECT_EQ(dropQuestion(), nullptr);
        }
    }

    // A part of the screen dropped on "Verwerfen" drops the register's work
    // shown in it, where it is kept.
    window.show();
    auto *column = new QVBoxLayout(shell);
    auto *pane = new QWidget(shell);
    column->addWidget(pane);
    auto *field = new QLineEdit(pane);
    pane->show();
    QTest::keyClicks(field, u"ls -la"_qs);
    bool discarded = false;
    work->put({.key = u"terminal:m/s/w"_qs, .shownIn = pane, .discard = [&] { discarded = true; }});
    work->put({.key = u"chat:plugin:home"_qs});
    closeAfterAsking(pane, [] {});
    ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputDiscard"));
    EXPECT_TRUE(discarded);
    EXPECT_FALSE(work->find(u"terminal:m/s/w"_qs));
    EXPECT_TRUE(work->find(u"chat:plugin:home"_qs)) << "work shown elsewhere went too";
    work->drop(u"chat:plugin:home"_qs);

    // A dialog showing the register's work, nothing typed in it, asks too.
    auto *dialog = new QDialog(&window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<QDialog> held(dialog);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    work->put({.key = u"grant:deny"_qs, .shownIn = dialog});
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; })) << "closed without asking";
    ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputDiscard"));
    EXPECT_TRUE(waitUntil([&] { return !held || !held->isVisible(); }));
    EXPECT_FALSE(work->find(u"grant:deny"_qs));
}

// The desktop session manager's request before the session ends: where work
// would be dropped and the manager lets the program ask, the end is stopped
// and the question asked (without waiting for it); else the manager is
// released at once, and nothing is asked.
TEST_F(DialogGuardTest, TheDesktopSessionsEndIsStoppedAndAskedWhereWorkWouldGo)
{
    auto *work = new UnsavedWork(&window);
    struct Case
    {
        const char *name;
        bool held;
        bool allows;
        bool stopped;
    };
    const std::vector<Case> cases{
        {"nothing held", false, true, false},
        {"work held", true, true, true},
        {"work held, no asking allowed", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (c.held)
            work->put({.key = u"feedback:review"_qs, .pageTitle = u"Review Feedback (1)"_qs,
                       .language = PageLanguage::english});
        bool cancelled = false;
        bool released = false;
        answerSessionEnd({[&] { return c.allows; }, [&] { cancelled = true; }, [&] { released = true; }}, &window);
        EXPECT_TRUE(released);
        EXPECT_EQ(cancelled, c.stopped);
        if (c.stopped) {
            ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }));
            EXPECT_EQ(dropQuestion()->findChild<QLabel *>(u"dropInputText"_qs)->text(),
                      u"What you typed on “Review Feedback (1)” will be lost.");
            ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputStay"));
            EXPECT_TRUE(window.isVisible());
        } else {
            ASSERT_TRUE(testing::drainEvents());
            EXPECT_EQ(dropQuestion(), nullptr);
        }
        work->drop(u"feedback:review"_qs);
    }
}

// Typed text on a page hidden under another is asked about in the language
// of the page it is on, which the question names; on the page shown, it is
// "here" in that page's language.
TEST_F(DialogGuardTest, TheQuestionSpeaksAsThePageTheTextIsOnAndNamesIt)
{
    auto *column = new QVBoxLayout(&window);
    auto *stack = new QStackedWidget(&window);
    column->addWidget(stack);
    auto *vaults = new QWidget;
    setPageLanguage(vaults, PageLanguage::english);
    setPageTitle(vaults, u"Vaults"_qs);
    auto *field = new QLineEdit(vaults);
    auto *account = new QWidget;
    setPageLanguage(account, PageLanguage::german);
    setPageTitle(account, u"Mein Account"_qs);
    stack->addWidget(vaults);
    stack->addWidget(account);
    stack->setCurrentWidget(vaults);
    stack->show();
    QTest::keyClicks(field, u"hunter2"_qs);
    const std::vector<std::pair<const char *, std::function<void()>>> ways{
        {"the quit key", [&] { quitAfterAsking(&window); }},
        {"leaving the stack", [&] { closeAfterAsking(stack, [] {}); }},
    };
    for (const auto &[name, take] : ways) {
        SCOPED_TRACE(name);
        stack->setCurrentWidget(account);
        take();
        ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }));
        EXPECT_EQ(dropQuestion()->windowTitle(), u"Discard what you typed?");
        EXPECT_EQ(dropQuestion()->findChild<QLabel *>(u"dropInputText"_qs)->text(),
                  u"What you typed on “Vaults” will be lost.");
        ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputStay"));
        stack->setCurrentWidget(vaults);
        take();
        ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }));
        EXPECT_EQ(dropQuestion()->findChild<QLabel *>(u"dropInputText"_qs)->text(),
                  u"What you typed here will be lost."_qs);
        ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputStay"));
    }
    EXPECT_EQ(field->text(), u"hunter2");
}

// A click beside a sheet that holds typed text, on a navigation entry under
// it, asks first: "Bleiben" keeps the sheet and opens nothing, "Verwerfen"
// closes it and opens the entry clicked. Beside a sheet that holds nothing,
// the click only closes the sheet.
TEST_F(DialogGuardTest, AClickOnANavigationEntryBesideASheetOpensItAfterVerwerfen)
{
    auto *column = new QVBoxLayout(&window);
    auto *entry = new QPushButton(u"Home"_qs, &window);
    markAsNavigationEntry(entry);
    column->addWidget(entry, 0, Qt::AlignTop | Qt::AlignLeft);
    entry->show();
    int opened = 0;
    QObject::connect(entry, &QPushButton::clicked, [&] { ++opened; });
    const testing::ClosingWay &beside = *std::find_if(closingWays().begin(), closingWays().end(), [](const auto &way) {
        return std::string_view(way.name) == "a click beside a sheet";
    });
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed" : "nothing typed");
        opened = 0;
        Closable c = open(beside);
        if (typed)
            QTest::keyClicks(c.field, u"Notiz"_qs);
        const QPoint at = c.widget->mapFromGlobal(entry->mapToGlobal(entry->rect().center()));
        QTest::mouseClick(c.widget, Qt::LeftButton, {}, at);
        if (typed) {
            ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }));
            ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputStay"));
            EXPECT_FALSE(isClosed(c.widget));
            EXPECT_EQ(opened, 0);
            QTest::mouseClick(c.widget, Qt::LeftButton, {}, at);
            ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }));
            ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputDiscard"));
        }
        EXPECT_TRUE(waitUntil([&] { return isClosed(c.widget); }));
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_EQ(opened, typed ? 1 : 0);
    }
}

namespace {

// The note that a save goes on, while one shows.
QWidget *saveNote()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->objectName() == u"saveUnderwayNote")
            return top;
    }
    return nullptr;
}

// The answer a save waits for, given by the test.
class Answer final : public QObject
{
    Q_OBJECT
public:
    void give(bool stored) { emit given(stored); }
signals:
    void given(bool stored);
};

} // namespace

// A dialog or sheet whose save is on its way stays: each way of closing it
// says that the save goes on instead of asking whether to drop what was
// typed (which a "Verwerfen" would then not have dropped), and the note goes
// when the answer comes. A failure leaves everything typed in place and
// shows in it; the next save that ends well closes it.
TEST_F(DialogGuardTest, ASaveOnItsWaySaysSoAndItsOutcomeShowsInPlace)
{
    for (const testing::ClosingWay &way : testing::closingWays()) {
        SCOPED_TRACE(way.name);
        Closable c = open(way);
        QTest::keyClicks(c.field, u"Zugang fuer Anna"_qs);
        auto *save = new DialogSave(c.content);
        save->addControl(c.cancel);
        QStringList failures;
        save->setFailureSink([&failures](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &error) {
                failures.append(QString::fromUtf8(error.what()));
            }
        });
        Answer answer;
        const auto sends = [&answer]() -> QCoro::Task<void> {
            const bool stored = co_await qCoro(&answer, &Answer::given);
            if (!stored)
                throw std::runtime_error("refused");
        };
        ASSERT_TRUE(save->run(sends));
        EXPECT_TRUE(save->isSaving());
        EXPECT_FALSE(c.cancel->isEnabled());

        way.take(c.widget, c.field);
        ASSERT_TRUE(waitUntil([] { return saveNote() != nullptr; })) << "no word that the save goes on";
        EXPECT_EQ(dropQuestion(), nullptr);
        EXPECT_FALSE(isClosed(c.widget));

        answer.give(false);
        ASSERT_TRUE(waitUntil([&] { return !save->isSaving() && !saveNote(); }))
            << "the note outlived the save";
        EXPECT_FALSE(isClosed(c.widget));
        EXPECT_EQ(c.field->text(), u"Zugang fuer Anna"_qs);
        EXPECT_EQ(failures, QStringList{u"refused"_qs});
        EXPECT_TRUE(c.cancel->isEnabled());

        ASSERT_TRUE(save->run(sends));
        answer.give(true);
        EXPECT_TRUE(waitUntil([&] { return isClosed(c.widget); }));
        EXPECT_EQ(dropQuestion(), nullptr);
        ASSERT_TRUE(testing::drainEvents());
    }
}

// What a save stored is not asked about: a dialog that shows its result
// afterwards (a new key, a done step) closes without the question; text
// typed after the save is asked about again.
TEST_F(DialogGuardTest, WhatASaveStoredIsNotAskedAbout)
{
    const testing::ClosingWay &escape = testing::closingWays().front();
    Closable c = open(escape);
    QTest::keyClicks(c.field, u"Anna"_qs);
    auto *save = new DialogSave(c.content);
    bool resultShown = false;
    ASSERT_TRUE(save->run([]() -> QCoro::Task<void> { co_return; }, [&resultShown] { resultShown = true; }));
    ASSERT_TRUE(waitUntil([&] { return resultShown; }));
    EXPECT_FALSE(isClosed(c.widget));
    QTest::keyClicks(c.field, u" B"_qs);
    escape.take(c.widget, c.field);
    ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; })) << "text typed after the save went unasked";
    ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputStay"));
    ASSERT_TRUE(save->run([]() -> QCoro::Task<void> { co_return; }, [&resultShown] { resultShown = true; }));
    ASSERT_TRUE(testing::drainEvents());
    escape.take(c.widget, c.field);
    EXPECT_TRUE(waitUntil([&] { return isClosed(c.widget); }));
    EXPECT_EQ(dropQuestion(), nullptr) << "asked about what was saved";
}

// The program's own close is not held up by a dialog whose save is on its
// way: its quit key and the main window's close ask, saying that the save
// is on its way (not that what was typed is lost), "Bleiben" keeps it
// waiting for its answer, and "Beenden" ends the program.
TEST_F(DialogGuardTest, TheQuitKeyIsNotHeldUpByASaveOnItsWay)
{
    const std::vector<std::pair<const char *, std::function<void()>>> ways{
        {"the quit key", [&] { quitAfterAsking(&window); }},
        {"the window manager's close", [&] { testing::closeByWindowManager(&window); }},
    };
    for (const auto &[name, take] : ways) {
        SCOPED_TRACE(name);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        Closable c = open(testing::closingWays().front());
        QTest::keyClicks(c.field, u"Anna"_qs);
        auto *save = new DialogSave(c.content);
        Answer answer;
        ASSERT_TRUE(save->run([&answer]() -> QCoro::Task<void> { co_await qCoro(&answer, &Answer::given); }));
        take();
        ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }));
        const QString said = dropQuestion()->findChild<QLabel *>(u"dropInputText"_qs)->text();
        EXPECT_TRUE(said.contains(u"unterwegs"_qs) || said.contains(u"on its way"_qs)) << said.toStdString();
        EXPECT_FALSE(said.contains(u"verloren"_qs) || said.contains(u"will be lost"_qs)) << said.toStdString();
        ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputStay"));
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(isClosed(c.widget));
        take();
        ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }));
        ASSERT_NO_FATAL_FAILURE(answerDropQuestion("dropInputDiscard"));
        EXPECT_TRUE(waitUntil([&] { return isClosed(c.widget) && !window.isVisible(); }))
            << "a window stayed after the quit";
        answer.give(true);
        ASSERT_TRUE(testing::drainEvents());
    }
}

namespace {

// A window that will not close, as a dialog that waits for its answer.
class Refusing final : public QDialog
{
protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

} // namespace

// Asked to end by a signal, the program ends, whatever a window answers
// to its close: no one is there to answer a question.
TEST_F(DialogGuardTest, TheTerminationSignalEndsTheProgramWhateverAWindowRefuses)
{
    platform::quitOnTerminationSignal(*QCoreApplication::instance());
    Refusing refusing;
    refusing.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&refusing));
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    // Only for a loop the signal did not end: the test fails instead of
    // hanging.
    QTimer::singleShot(std::chrono::seconds(60), [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    refusing.hide();
}

#include "dialog_guard_test.moc"
