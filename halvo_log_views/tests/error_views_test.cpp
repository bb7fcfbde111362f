/*
 * Checks how a caught error is shown to the user and logged under one code: as plain text details,
 * as a dialog and as a view inside a page. The code ties the pieces together, as it appears on
 * screen, in the copied details and, unless the caller sends its own, in the log entry. The tests
 * work the real widgets, found by object name, with a fake clipboard and an error reporter whose
 * uploads go to a fake service. The widgets speak German unless the page or one of its ancestors
 * is set to English.
 */
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_log_views/core/error_details.h"
#include "halvo_log_views/views/error_dialog.h"
#include "halvo_log_views/views/inline_error_view.h"
#include "halvo_log_views/views/log_and_show_error.h"

#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "platform/net/failure_words.h"
#include "testing/layout_audit.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

using halvo_base::Json;
using halvo_log::CaughtError;
using halvo_log::ScopedErrorReporter;
using halvo_log_views::ErrorDialog;
using halvo_log_views::InlineErrorView;

namespace {

const QRegularExpression kCode(u"^err_[0-9a-z]{7}$"_qs);

Json object(std::initializer_list<std::pair<const char *, Json>> members)
{
    Json out = Json::object();
    for (const auto &[key, value] : members)
        out[key] = value;
    return out;
}

// Finds the text whether the view draws it with a QLabel or a WrappingText. A name that fits
// neither gives an empty string, so a missing widget shows up as a failed comparison and not as a
// crash.
QString labelText(const QWidget &parent, const QString &name)
{
    if (const auto *label = parent.findChild<QLabel *>(name))
        return label->text();
    const auto *text = parent.findChild<halvo_pluggable_ui::WrappingText *>(name);
    return text ? text->text() : QString();
}

struct ViewFixture
{
    testing::FakeHttpService service;
    ScopedErrorReporter scope{service, [] { return u"u1"_qs; }};
    std::shared_ptr<platform::FakeClipboard> clipboard = std::make_shared<platform::FakeClipboard>();
};

} // namespace

TEST(ErrorDetails, DialogAndInlineTextsFollowTheirLayouts)
{
    // Built in local time because the details print local time; so the expected text holds in
    // whichever time zone the test runs.
    const QDateTime time(QDate(2024, 5, 1), QTime(10, 0, 0, 5), Qt::LocalTime);
    const CaughtError error{u"std::runtime_error"_qs, u"boom"_qs};
    // Every label in the language of the page that failed.
    struct Case
    {
        bool inlineBlock;
        platform::Language language;
        std::optional<QString> stack;
        QString expected;
    };
    const platform::Language german = platform::Language::german;
    const platform::Language english = platform::Language::english;
    // Values start 9 characters in for the dialog and 7 for the inline block: "Zeit:" is padded by
    // 4 or by 2 spaces. "Fehler:" already fills the 7, so it gets one space and its value stands
    // one further in. The message line is not aligned and has a single space in both. In the
    // second case the stack's own trailing line breaks are cut.
    const QList<Case> cases = {
        {false, german, std::nullopt,
         u"Code:    err_abc1234\nTag:     machines.list_windows\nZeit:    2024-05-01T10:00:00.005\n\n"
         "Meldung: Laden fehlgeschlagen.\n\nTyp:     std::runtime_error\nFehler:  boom"_qs},
        {false, german, u"#0 main\n#1 start\n\n"_qs,
         u"Code:    err_abc1234\nTag:     machines.list_windows\nZeit:    2024-05-01T10:00:00.005\n\n"
         "Meldung: Laden fehlgeschlagen.\n\nTyp:     std::runtime_error\nFehler:  boom\n\nStack:\n#0 main\n#1 start"_qs},
        {true, german, std::nullopt,
         u"Code:  err_abc1234\nTag:   machines.list_windows\nZeit:  2024-05-01T10:00:00.005\n\n"
         "Meldung: Laden fehlgeschlagen.\n\nTyp:   std::runtime_error\nFehler: boom"_qs},
        {false, english, std::nullopt,
         u"Code:    err_abc1234\nTag:     machines.list_windows\nTime:    2024-05-01T10:00:00.005\n\n"
         "Message: Laden fehlgeschlagen.\n\nType:    std::runtime_error\nError:   boom"_qs},
        {true, english, u"#0 main"_qs,
         u"Code:  err_abc1234\nTag:   machines.list_windows\nTime:  2024-05-01T10:00:00.005\n\n"
         "Message: Laden fehlgeschlagen.\n\nType:  std::runtime_error\nError: boom\n\nStack:\n#0 main"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        const halvo_log_views::ErrorDetails details{u"err_abc1234"_qs, u"machines.list_windows"_qs, time,
                                                    u"Laden fehlgeschlagen."_qs, error, c.stack};
        EXPECT_EQ(c.inlineBlock ? halvo_log_views::formatInlineDetails(details, c.language)
                                : halvo_log_views::formatDialogDetails(details, c.language),
                  c.expected);
    }
    const QString code = halvo_log_views::generateErrorId();
    EXPECT_TRUE(kCode.match(code).hasMatch()) << code.toStdString();
    EXPECT_NE(code, halvo_log_views::generateErrorId());
}

// "Details" unfolds into the dialog, which grows to show them whole where
// its screen has the room.
TEST(ErrorDialogDetails, UnfoldIntoADialogThatGrowsToThem)
{
    // The height of the screen matters: the 24 lines below must fit on it, or the dialog could not
    // grow far enough to show them without scrolling.
    ASSERT_TRUE(testing::useScreenOfSize({1366, 768}));
    QStringList lines;
    for (int i = 1; i <= 24; ++i)
        lines << u"Zeile %1 der Angaben für den Support"_qs.arg(i);
    QWidget screen;
    screen.show();
    // On the heap, as WA_DeleteOnClose makes the dialog delete itself after close(). No clipboard
    // is given, since the test copies nothing.
    auto *dialog = new ErrorDialog(u"Konnte nicht laden."_qs, u"E-1234"_qs, lines.join(u'\n'), nullptr, &screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Pending layout work has to run before the height is taken, here and again after the
    // unfolding.
    ASSERT_TRUE(testing::drainEvents());
    const int folded = dialog->height();
    dialog->findChild<QPushButton *>(u"errorDetailsToggle"_qs)->click();
    ASSERT_TRUE(testing::drainEvents());
    auto *scroll = dialog->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    EXPECT_GT(dialog->height(), folded);
    // A scroll bar with maximum 0 has nowhere to go: the details are visible whole.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0)
        << "the details scroll in a dialog " << dialog->height() << " px high";
    EXPECT_LE(dialog->frameGeometry().height(), dialog->screen()->availableGeometry().height());
    dialog->close();
}

TEST(LogAndShowError, LogsUnderANewCodeAndCopiesTheDetailsThenCloses)
{
    ViewFixture f;
    QWidget screen;
    screen.show();
    // The call runs as far as the open dialog before it returns, and the task stays unfinished
    // until the dialog closes. So the test can work the dialog while it holds the task.
    auto task = halvo_log_views::logAndShowError(
        &screen, f.clipboard, u"Konnte nicht laden."_qs,
        CaughtError{u"std::runtime_error"_qs, u"boom"_qs, u"Die Verbindung wurde abgelehnt."_qs},
        u"machines.list_windows"_qs, std::nullopt, object({{"error_id", "from caller"}, {"machine", "talvik"}}));

    QPointer<ErrorDialog> dialog = screen.findChild<ErrorDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), u"Etwas ist schiefgelaufen");
    // Messages may quote servers: never read as markup.
    EXPECT_EQ(dialog->findChild<QLabel *>(u"errorMessage"_qs)->textFormat(), Qt::PlainText);
    // What the user reads first: the caller's words, then the error's; its
    // own text is in the details.
    EXPECT_EQ(labelText(*dialog, u"errorMessage"_qs), u"Konnte nicht laden.\nDie Verbindung wurde abgelehnt.");
    const QString code = labelText(*dialog, u"errorCode"_qs);
    ASSERT_TRUE(kCode.match(code).hasMatch()) << code.toStdString();

    // The details wait folded until asked for.
    QWidget *detailsShown = dialog->findChild<QWidget *>(u"errorDetails"_qs);
    ASSERT_TRUE(detailsShown);
    EXPECT_FALSE(detailsShown->isVisible());
    dialog->findChild<QPushButton *>(u"errorDetailsToggle"_qs)->click();
    EXPECT_TRUE(detailsShown->isVisible());

    dialog->findChild<QToolButton *>(u"copyErrorCode"_qs)->click();
    // Copying the code alone leaves the dialog open; copying the whole details closes it, as
    // checked further down.
    EXPECT_EQ(f.clipboard->text(), code);
    EXPECT_TRUE(dialog->isVisible());

    // The time is left open, as the test cannot know it beforehand. The code can go into the
    // pattern unescaped because it holds nothing but letters, digits and an underscore. The "$"
    // right after "boom" also shows that no stack section follows when no stack was passed.
    const QRegularExpression details(
        u"^Code:    "_qs + code
        + u"\nTag:     machines\\.list_windows\nZeit:    \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\n\n"
          "Meldung: Konnte nicht laden\\.\n\nTyp:     std::runtime_error\nFehler:  boom$"_qs);
    const auto copyAll = dialog->findChild<QPushButton *>(u"copyAllDetails"_qs);
    ASSERT_TRUE(copyAll);
    EXPECT_EQ(copyAll->text(), u"Alle Details kopieren");
    copyAll->click();
    EXPECT_TRUE(details.match(f.clipboard->text()).hasMatch()) << f.clipboard->text().toStdString();
    // The copying has closed the dialog, yet the object still exists, and its text is read before
    // the task runs to its end.
    EXPECT_EQ(f.clipboard->text(), labelText(*dialog, u"errorDetails"_qs));
    EXPECT_FALSE(dialog->isVisible());
    testing::runTask(std::move(task)); // completes once the dialog has closed

    // The caller's "error_id" replaces the generated one in the log only.
    const auto entries = f.scope.uploadedEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.at(0).at("source"), "machines.list_windows");
    EXPECT_EQ(entries.at(0).at("event"), "caught");
    // error_id stands ahead of "machine" because the caller's value took the place of the
    // generated one, while "machine" was added behind it.
    EXPECT_EQ(entries.at(0).at("extra").dump(),
              R"({"error_type":"std::runtime_error","error":"boom","user_id":"u1","error_id":"from caller","machine":"talvik"})");
}

TEST(LogAndShowError, WithoutAShownScreenItOnlyLogs)
{
    ViewFixture f;
    QWidget hidden;
    // Two ways of having no screen to show on: none at all, and a widget that was not shown. The
    // cast gives both elements one type, without which the list's type could not be deduced.
    for (QWidget *screen : {static_cast<QWidget *>(nullptr), &hidden}) {
        auto task = halvo_log_views::logAndShowError(screen, f.clipboard, u"m"_qs, CaughtError{u"E"_qs, u"t"_qs},
                                                     u"scheduler.save"_qs, u"#0 main"_qs);
        // With no dialog to wait for, the task is done when the call returns.
        EXPECT_TRUE(task.isReady());
        EXPECT_EQ(hidden.findChild<ErrorDialog *>(), nullptr);
    }
    const auto entries = f.scope.uploadedEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(1).at("extra").at("stack"), "#0 main");
    EXPECT_TRUE(kCode.match(halvo_base::toQString(entries.at(1).at("extra").at("error_id"))).hasMatch());
}

TEST(InlineErrorView, KeepsItsCodeAndLogsOnceWhenRebuilt)
{
    ViewFixture f;
    // Building the view neither draws a code nor logs; the first show() does.
    InlineErrorView view({u"Agenten konnten nicht geladen werden."_qs, CaughtError{u"E1"_qs, u"first"_qs},
                          u"screen_agent.agents_load"_qs, object({{"machine", "talvik"}}), {}, std::nullopt},
                         f.clipboard);
    EXPECT_TRUE(view.errorCode().isEmpty());
    view.show();
    const QString code = view.errorCode();
    ASSERT_TRUE(kCode.match(code).hasMatch());
    EXPECT_EQ(view.findChild<QPushButton *>(u"retryButton"_qs), nullptr);

    int retries = 0;
    // A new error in the same view changes its texts and adds the retry button but keeps the code,
    // and neither it nor the next show() logs again. A page may thus rebuild the view without
    // filling the log.
    view.setInputs({u"Noch einmal fehlgeschlagen."_qs, CaughtError{u"E2"_qs, u"second"_qs},
                    u"screen_agent.agents_load"_qs, {}, [&retries] { ++retries; }, std::nullopt});
    view.hide();
    view.show();
    EXPECT_EQ(view.errorCode(), code);
    // The view's words, then the error's: the general words for an error without any.
    EXPECT_EQ(labelText(view, u"errorMessage"_qs), u"Noch einmal fehlgeschlagen.\nEin unerwarteter Fehler ist aufgetreten.");
    EXPECT_EQ(view.findChild<QLabel *>(u"errorMessage"_qs)->textFormat(), Qt::PlainText);
    auto *retry = view.findChild<QPushButton *>(u"retryButton"_qs);
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), u"Erneut versuchen");
    retry->click();
    EXPECT_EQ(retries, 1);

    auto *toggle = view.findChild<QPushButton *>(u"toggleErrorDetails"_qs);
    EXPECT_EQ(toggle->text(), u"Details + Kopieren");
    toggle->click();
    EXPECT_EQ(toggle->text(), u"Details ausblenden");
    view.findChild<QPushButton *>(u"copyInlineDetails"_qs)->click();
    const QString copied = f.clipboard->text();
    // Start and end are compared and the time between them is skipped. The copied text pairs the
    // first code with the second error.
    EXPECT_TRUE(copied.startsWith(u"Code:  "_qs + code + u"\nTag:   screen_agent.agents_load\nZeit:  "_qs));
    EXPECT_TRUE(copied.endsWith(u"\n\nMeldung: Noch einmal fehlgeschlagen.\n\nTyp:   E2\nFehler: second"_qs));
    EXPECT_TRUE(labelText(view, u"errorDetails"_qs).startsWith(u"Code:  "_qs + code));

    const auto entries = f.scope.uploadedEntries();
    // The one entry is that of the first show(), with E1; the second error is seen in the view but
    // not in the log.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.at(0).at("message"), "Agenten konnten nicht geladen werden.");
    EXPECT_EQ(entries.at(0).at("extra").dump(),
              R"({"error_type":"E1","error":"first","user_id":"u1","error_id":")" + code.toStdString()
                  + R"(","rendering":"inline","machine":"talvik"})");
}

// A page shorter than the view's words, code and buttons (a list's place
// on a page at 800 x 600) scrolls them: no line is cut through its letters.
TEST(InlineErrorView, ScrollsInAPlaceShorterThanItsWordsInsteadOfCuttingThem)
{
    ViewFixture f;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    const platform::WordedError late("GET /api/todos: no data for 30000 ms",
                                     u"Der Server hat in 30 Sekunden nicht geantwortet."_qs);
    // The retry function does nothing; it is there so that the retry button takes up room too.
    auto *view = new InlineErrorView({u"TODOs konnten nicht geladen werden."_qs, CaughtError::fromException(late),
                                      u"screen_agent.todos_load"_qs, {}, [] {}, std::nullopt},
                                     f.clipboard, &window);
    column->addWidget(view);
    window.resize(420, 150);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The audit reads the widgets' geometry, so layout work still queued after the exposure has to
    // run first.
    QCoreApplication::processEvents();
    const QStringList findings = testing::auditLayout(&window);
    EXPECT_TRUE(findings.isEmpty()) << findings.join(u'\n').toStdString();
}

// The error's words are those of the page's language, after the page's own,
// and so are the view's own buttons and captions.
TEST(InlineErrorView, SaysItsTextsInThePagesLanguage)
{
    ViewFixture f;
    const platform::WordedError refused("GET /api/inbox: status 503",
                                        {u"Der Dienst ist gerade nicht erreichbar."_qs,
                                         u"The service is not available right now."_qs});
    struct Case
    {
        halvo_pluggable_ui::PageLanguage language;
        QString message, retry, details, hide, caption;
    };
    const Case cases[] = {
        {halvo_pluggable_ui::PageLanguage::german, u"Laden fehlgeschlagen.\nDer Dienst ist gerade nicht erreichbar."_qs,
         u"Erneut versuchen"_qs, u"Details + Kopieren"_qs, u"Details ausblenden"_qs, u"FEHLER-CODE"_qs},
        {halvo_pluggable_ui::PageLanguage::english, u"Laden fehlgeschlagen.\nThe service is not available right now."_qs,
         u"Try again"_qs, u"Details + Copy"_qs, u"Hide details"_qs, u"ERROR CODE"_qs},
    };
    for (const Case &c : cases) {
        // The language is set on an ancestor, the view made before it is placed.
        QWidget page;
        halvo_pluggable_ui::setPageLanguage(&page, c.language);
        auto *column = new QVBoxLayout(&page);
        auto *view = new InlineErrorView({u"Laden fehlgeschlagen."_qs, CaughtError::fromException(refused), u"inbox"_qs, {},
                                          [] {}, std::nullopt},
                                         f.clipboard);
        // The box puts a level between view and page, so the language must be found beyond the
        // direct parent.
        auto *box = new QWidget;
        (new QVBoxLayout(box))->addWidget(view);
        column->addWidget(box);
        page.show();
        EXPECT_EQ(labelText(*view, u"errorMessage"_qs), c.message);
        EXPECT_EQ(view->findChild<QPushButton *>(u"retryButton"_qs)->text(), c.retry);
        auto *toggle = view->findChild<QPushButton *>(u"toggleErrorDetails"_qs);
        EXPECT_EQ(toggle->text(), c.details);
        // The toggle changes its caption when clicked, so both its texts are checked for the
        // language.
        toggle->click();
        EXPECT_EQ(toggle->text(), c.hide);
        EXPECT_EQ(labelText(*view, u"errorCodeCaption"_qs), c.caption);
    }
}

// The error dialog speaks the language of the page it stands over.
TEST(ErrorDialog, SaysItsTextsInThePagesLanguage)
{
    ViewFixture f;
    struct Case
    {
        halvo_pluggable_ui::PageLanguage language;
        QString title, copyAll, close, caption;
    };
    const Case cases[] = {
        {halvo_pluggable_ui::PageLanguage::german, u"Etwas ist schiefgelaufen"_qs, u"Alle Details kopieren"_qs,
         u"Schliessen"_qs, u"FEHLER-CODE"_qs},
        {halvo_pluggable_ui::PageLanguage::english, u"Something went wrong"_qs, u"Copy all details"_qs, u"Close"_qs,
         u"ERROR CODE"_qs},
    };
    for (const Case &c : cases) {
        QWidget window;
        auto *page = new QWidget(&window);
        // The language is set on the window while the dialog is given the page below it, so it has
        // to be looked up through the ancestors.
        halvo_pluggable_ui::setPageLanguage(&window, c.language);
        // Declared after window and so destroyed before it: the dialog takes itself out of its
        // parent, and the window does not delete an object on the stack.
        ErrorDialog dialog(u"Konnte nicht laden."_qs, u"err_abcdefg"_qs, u"details"_qs, f.clipboard, page);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), c.title);
        EXPECT_EQ(dialog.findChild<QPushButton *>(u"copyAllDetails"_qs)->text(), c.copyAll);
        EXPECT_EQ(dialog.findChild<QPushButton *>(u"closeErrorDialog"_qs)->text(), c.close);
        EXPECT_EQ(labelText(dialog, u"errorCodeCaption"_qs), c.caption);
    }
}

// The dialog opens on the window, which speaks no language of its own: its
// words are those of the page that failed.
TEST(LogAndShowError, SpeaksTheLanguageOfTheScreenThatFailed)
{
    ViewFixture f;
    QWidget window;
    auto *page = new QWidget(&window);
    // Set on the page alone: a dialog that asked the window would come up in German.
    halvo_pluggable_ui::setPageLanguage(page, halvo_pluggable_ui::PageLanguage::english);
    window.show();
    auto task = halvo_log_views::logAndShowError(page, f.clipboard, u"Failed to load permissions"_qs,
                                                 CaughtError{u"E"_qs, u"t"_qs}, u"grants.permissions"_qs);
    auto *dialog = window.findChild<ErrorDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), u"Something went wrong");
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"copyAllDetails"_qs)->text(), u"Copy all details");
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"closeErrorDialog"_qs)->text(), u"Close");
    // The task ends with the dialog, so without this the next line would wait for it in vain.
    dialog->reject();
    testing::runTask(std::move(task));
}

TEST(LogAndShowError, CompletesWhenTheScreenGoesWithTheDialogOpen)
{
    ViewFixture f;
    // Held by pointer so that the test can destroy the screen while the dialog is open.
    auto screen = std::make_unique<QWidget>();
    screen->show();
    auto task = halvo_log_views::logAndShowError(screen.get(), f.clipboard, u"m"_qs, CaughtError{u"E"_qs, u"t"_qs},
                                                 u"previews.kill"_qs);
    ASSERT_TRUE(screen->findChild<ErrorDialog *>());
    // The dialog is a child of the screen and goes with it, without having been accepted or
    // rejected. The task must still finish, or whoever awaits it would be stuck.
    screen.reset();
    testing::runTask(std::move(task));
}
