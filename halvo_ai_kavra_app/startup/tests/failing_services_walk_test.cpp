// With every service but the sign-in failing in one of the ways a service
// fails, a walk over the client as a user opens it: every page of the
// navigation, a detail page of each list, the forms the lists open with their
// submit pressed. On each it reads what the user reads: no text the program
// gives shows internal text (class or function names, request lines, paths,
// Qt's own texts), none is in the other language than its page's (compared
// with the program's own words of that language too), no load goes on
// without end, no failure reaches nobody (the handling of uncaught errors),
// no empty list or reassuring state stands where a load failed, and a form
// counts as submitted only when its request went out. Each way of failing is
// a test of its own, so that ctest runs them side by side.

#include "halvo_ai_kavra_app/startup/tests/running_client.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "platform/net/http.h"
#include "halvo_log/services/global_error_handlers.h"
#include "testing/detail_pages.h"
#include "testing/layout_audit.h"
#include "testing/shown_text.h"

#include "log_admin/state/log_connection_manager.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>
#include <QValidator>

#include <algorithm>
#include <iostream>

using namespace halvo_ai_kavra_app::tests;

namespace {

// A way a service fails.
struct FailingWay
{
    const char *name;
    testing::ScriptedReply reply;
};

std::vector<FailingWay> failingWays()
{
    testing::ScriptedReply stack = testing::ScriptedReply::text(
        "Traceback (most recent call last):\n  File \"/srv/kavra/app.py\", line 41, in handle\n"
        "KeyError: 'tenant'",
        500);
    testing::ScriptedReply page{404, {{"Content-Type", "text/html"}},
                                "<!DOCTYPE html><html><body><h1>Not Found</h1><p>No route for GET "
                                "/api/x?token=s3cr3t</p></body></html>"};
    // Far later than the bounds the walk sets (below).
    testing::ScriptedReply late = testing::ScriptedReply::json("{}");
    late.delayMs = 4000;
    return {
        {"a 500 with a stack trace", stack},
        {"a 404 page", page},
        {"a refusal with a reason",
         testing::ScriptedReply::json(R"({"error":"quota reached for this tenant"})", 422)},
        {"a dropped connection", testing::ScriptedReply::dropped()},
        {"no answer in time", late},
    };
}

// The program's own words of each language, read once.
const testing::ProgramWords &ownWords()
{
    static const testing::ProgramWords words = testing::programWords(QStringLiteral(HALVO_SOURCE_DIR));
    return words;
}

// What stands where a list or count would: the kit's empty state, or words
// that say that nothing needs doing.
bool saysAllIsWell(const testing::ReadText &shown)
{
    static const QRegularExpression reassuring(uR"(^(?:All clear|Alles erledigt)$|\((?:all|alle) \w+ allowed\))"_qs);
    const QString name = shown.where->objectName();
    return name == u"emptyState"_qs || name == u"emptyText"_qs || reassuring.match(shown.text.simplified()).hasMatch();
}

bool englishAt(const QWidget *where)
{
    return halvo_pluggable_ui::pageLanguage(where) == halvo_pluggable_ui::PageLanguage::english;
}

// The visible failure displays and the message bar, with their texts.
QList<testing::ReadText> failuresShown(QWidget &window)
{
    QList<testing::ReadText> said;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QList<QWidget *> displays = top->findChildren<QWidget *>();
        displays.prepend(top);
        for (QWidget *display : displays) {
            if (!display->isVisible() || !halvo_pluggable_ui::isFailureDisplay(display))
                continue;
            // The details for support wait folded and are not read.
            if (auto *label = qobject_cast<QLabel *>(display))
                said.append({label->text(), label});
            for (QLabel *label : display->findChildren<QLabel *>()) {
                if (label->isVisible())
                    said.append({label->text(), label});
            }
        }
    }
    if (auto *bar = halvo_pluggable_ui::MessageBar::current(&window); bar && bar->isVisible())
        said.append({bar->text(), bar});
    return said;
}

// What the windows show: the main window and every window over it.
QList<testing::ReadText> everythingShown()
{
    QList<testing::ReadText> read;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && !top->inherits("QTipLabel"))
            read += testing::readableTexts(top);
    }
    return read;
}

class FailingServicesWalk : public ::testing::TestWithParam<size_t>
{
protected:
    RunningClient client;
    testing::PaintLog paints;
    QStringList findings;
    // What the walk opened, each once.
    QStringList opened;

    QList<testing::FakeHttpService *> services()
    {
        testing::StandInServices &standIn = client.standIn;
        return {&standIn.coordinator().http(), &standIn.attention().http(), &standIn.gateway().http(),
                &standIn.feedback().http(),    &standIn.chatTest().http(),  &standIn.ttsCache().http(),
                &standIn.vault().http()};
    }

    void fail(const testing::ScriptedReply &reply)
    {
        for (testing::FakeHttpService *service : services())
            service->failWhere([](const testing::RecordedRequest &) { return true; }, reply);
    }

    void answer()
    {
        for (testing::FakeHttpService *service : services())
            service->clearFailures();
    }

    // The requests the failing services were sent so far.
    qsizetype requestsSent()
    {
        qsizetype sent = 0;
        for (testing::FakeHttpService *service : services())
            sent += service->requests().size();
        return sent;
    }

    // Reads what is shown at `place`: every text for the other language, the
    // failures and the program's captions for internal text. A page that
    // shows records (a detail, a form; the entries of a list) has its labels
    // and lists read only where they say a failure: the records are the
    // service's or the user's words, its captions (buttons, tabs, titles,
    // placeholders, column headers) the program's. `failedSince`: the count
    // of requests when the services began to fail, for a page opened with
    // them failing (every load of its own fails); where one was sent since,
    // no empty list or reassuring state may show.
    void read(const QString &place, bool showsRecords = false, std::optional<qsizetype> failedSince = {})
    {
        if (!opened.contains(place))
            opened << place;
        if (const int uncaught = halvo_log::uncaughtExceptionsReported(); uncaught != m_uncaught) {
            findings << place + u": a failure reached no handler (an uncaught exception)"_qs;
            m_uncaught = uncaught;
        }
        // Measured once laid out: a failure shown last may still wait for
        // its place and its scroll area's range.
        for (int round = 0; round < 8; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!testing::waitUntil([&] { return testing::laidOut(&client.window); }, std::chrono::seconds(5)))
            findings << place + u": not laid out within 5 s"_qs;
        const QList<testing::ReadText> failures = failuresShown(client.window);
        for (const testing::ReadText &said : failures) {
            for (const QString &found : testing::internalTextIn({said.text}))
                findings << place + u": "_qs + found;
            // Read whole: the layout audit's rules on cut text, for the words
            // of the failure (wrapped where the page is narrow).
            auto *where = const_cast<QWidget *>(said.where);
            for (const QString &found : testing::auditLayout(where->window(), where)) {
                if (found.startsWith(u"text cut"_qs))
                    findings << place + u": "_qs + found;
            }
        }
        const bool loadFailed = failedSince && requestsSent() > *failedSince;
        for (const testing::ReadText &shown : everythingShown()) {
            if (loadFailed && saysAllIsWell(shown))
                findings << place + u": an empty or reassuring state after a failed load: "_qs + shown.text.simplified()
                                + u" ("_qs + shown.where->objectName() + u")"_qs;
            const bool record = qobject_cast<const QLabel *>(shown.where)
                                || qobject_cast<const QAbstractItemView *>(shown.where)
                                || qobject_cast<const QPlainTextEdit *>(shown.where)
                                || qobject_cast<const QTextEdit *>(shown.where);
            const bool failure = std::any_of(failures.cbegin(), failures.cend(), [&](const testing::ReadText &said) {
                return said.where == shown.where;
            });
            if (showsRecords && record && !failure)
                continue;
            QStringList found = testing::otherLanguageIn({shown.text}, englishAt(shown.where));
            found += testing::programWordsOfOtherLanguageIn({shown.text}, englishAt(shown.where), ownWords());
            if (!record)
                found += testing::internalTextIn({shown.text});
            for (const QString &one : found)
                findings << place + u": "_qs + one + u" ("_qs + shown.where->objectName() + u")"_qs;
        }
    }

    int m_uncaught = halvo_log::uncaughtExceptionsReported();

    // Closes what the walk opened over the window and pops pushed pages.
    void closeOpened()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible())
                dialog->reject();
        }
        PluggableApp *shell = client.startup->shell();
        while (shell->rootNavigator().canPop())
            shell->rootNavigator().pop();
        QApplication::processEvents();
    }

    QWidget *shownNamed(const QString &name)
    {
        return testing::shownIn<QWidget>(client.window, name);
    }

    // Opens the detail or form the clicks lead to, as a user does: the list
    // with the services answering, the last click with them failing. The
    // page opened, null when a click found nothing to click.
    QWidget *openDetail(const testing::DetailPage &detail, const testing::ScriptedReply &failing)
    {
        PluggableApp *shell = client.startup->shell();
        answer();
        const QString route = testing::routeOfEntry(*shell, detail.entry);
        if (route.isEmpty())
            return nullptr;
        client.window.resize(detail.small ? QSize(800, 600) : QSize(1280, 800));
        quint64 mark = testing::markBeforeGoing(*shell, paints, route);
        shell->router().go(route);
        for (qsizetype i = 0; i < detail.clicks.size(); ++i) {
            const testing::DetailClick &step = detail.clicks.at(i);
            QWidget *item = nullptr;
            QPoint at;
            if (!testing::waitUntil([&] {
                    item = shownNamed(step.name);
                    return item && item->isEnabled() && paints.paintedAfter(item, mark)
                           && item->visibleRegion().contains(at = step.at(item));
                }))
                return nullptr;
            if (i == detail.clicks.size() - 1)
                fail(failing);
            mark = paints.mark();
            if (step.menuAction.isEmpty()) {
                QTest::mouseClick(item, Qt::LeftButton, {}, at);
                continue;
            }
            auto *button = qobject_cast<QToolButton *>(item);
            QAction *action =
                button && button->menu() ? button->menu()->findChild<QAction *>(step.menuAction) : nullptr;
            if (!action)
                return nullptr;
            action->trigger();
        }
        QWidget *page = nullptr;
        if (!testing::waitUntil([&] {
                page = testing::topPushedPage(*shell, client.window);
                return (page && page->isVisible()) || (!page && detail.small == false);
            }))
            findings << detail.entry + u" > "_qs + detail.clicks.last().name + u": no page pushed"_qs;
        if (!page)
            page = shell->currentPage();
        if (const QString unsettled = testing::waitSettled(page, paints, 0); !unsettled.isEmpty())
            findings << detail.entry + u" > "_qs + detail.clicks.last().name + u": "_qs + unsettled;
        return page;
    }

    // Fills every field of the form and presses its submit; whether its
    // request went out (a form that refuses what the walk typed sends none).
    bool submit(QWidget *form)
    {
        for (QLineEdit *field : form->findChildren<QLineEdit *>()) {
            if (!field->isVisible() || !field->isEnabled() || field->isReadOnly() || !field->inputMask().isEmpty())
                continue;
            QString text = u"walk-7"_qs;
            int at = 0;
            if (field->validator() && field->validator()->validate(text, at) == QValidator::Invalid)
                continue;
            if (field->text().isEmpty())
                QTest::keyClicks(field, text);
        }
        for (QPlainTextEdit *editor : form->findChildren<QPlainTextEdit *>()) {
            if (editor->isVisible() && !editor->isReadOnly() && editor->toPlainText().isEmpty())
                QTest::keyClicks(editor, u"walk-7"_qs);
        }
        // Its button that submits: named so, on the form or in the page's
        // bar over it.
        static const QRegularExpression submits(u"(Submit|Save|Create|Send)(Action|Button)?$"_qs);
        QAbstractButton *pressed = nullptr;
        for (QWidget *holder : {form, static_cast<QWidget *>(&client.window)}) {
            for (QAbstractButton *button : holder->findChildren<QAbstractButton *>()) {
                if (!pressed && button->isVisible() && submits.match(button->objectName()).hasMatch())
                    pressed = button;
            }
        }
        for (QDialogButtonBox *box : form->findChildren<QDialogButtonBox *>()) {
            for (QAbstractButton *button : box->buttons()) {
                if (!pressed && box->buttonRole(button) == QDialogButtonBox::AcceptRole && button->isVisible()
                    && button->isEnabled())
                    pressed = button;
            }
        }
        if (!pressed) {
            findings << u"no submit to press on "_qs + form->objectName();
            return false;
        }
        // A form that refuses what the walk typed sends nothing.
        if (!pressed->isEnabled())
            return false;
        const qsizetype before = requestsSent();
        pressed->click();
        // Until the failure is said (or the form checked what was typed).
        // What it says then is read after (read() fails a page that says
        // no failure); one that took longer is named among the places.
        if (!testing::waitUntil([&] { return !failuresShown(client.window).isEmpty(); }, std::chrono::seconds(10)))
            opened << form->objectName() + u" (no failure said within 10 s of its submit)"_qs;
        return requestsSent() > before;
    }
};

} // namespace

TEST_P(FailingServicesWalk, EveryPageSaysItsFailureInWordsOfItsLanguage)
{
    using namespace std::chrono_literals;
    const FailingWay way = failingWays().at(GetParam());
    PluggableApp *shell = client.signedInShell();
    ASSERT_NE(shell, nullptr);
    // Short bounds: a call given up ends in its failure in a second or two.
    const platform::ScopedDefaultBounds bounds({1s, 2s, 3s, 16 * 1024 * 1024});

    // Every page of the navigation.
    const qsizetype failedFromStart = requestsSent();
    fail(way.reply);
    for (const halvo_pluggable_ui::NavigationItem &item : everyEntry(shell)) {
        if (const QString unsettled = openSettled(shell, paints, item.route); !unsettled.isEmpty())
            findings << item.route + u": "_qs + unsettled;
        read(item.route, false, failedFromStart);
        closeOpened();
    }
    // A detail page of each list, and the forms the lists open, submitted.
    // The log sessions are those of the picked log server.
    answer();
    shell->router().go(testing::routeOfEntry(*shell, u"log-servers"_qs));
    QWidget *server = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (server = shownNamed(u"serverCard"_qs)) != nullptr; }));
    QTest::mouseClick(server, Qt::LeftButton, {}, QPoint(24, 16));
    ASSERT_TRUE(testing::waitUntil([&] { return client.startup->logConnections()->activeConnection() != nullptr; }));
    for (const testing::DetailPage &detail : testing::detailPages()) {
        const QString place = detail.entry + u" > "_qs + detail.clicks.last().name;
        if (!openDetail(detail, way.reply)) {
            findings << place + u": did not open"_qs;
            continue;
        }
        read(place, true);
        closeOpened();
    }
    for (const testing::DetailPage &form : testing::formPages()) {
        const QString place = form.entry + u" > "_qs
                              + (form.clicks.last().menuAction.isEmpty() ? form.clicks.last().name
                                                                         : form.clicks.last().menuAction);
        QWidget *page = openDetail(form, way.reply);
        if (!page) {
            findings << place + u": did not open"_qs;
            continue;
        }
        read(place, true);
        if (submit(page))
            read(place + u" submitted"_qs, true);
        else
            opened << place + u" (its submit sent nothing of what the walk typed)"_qs;
        closeOpened();
    }
    answer();
    client.window.resize(1280, 800);

    // Every page the program routes was opened.
    QStringList notOpened;
    for (const halvo_pluggable_ui::NavigationItem &item : everyEntry(shell)) {
        if (!opened.contains(item.route))
            notOpened << item.route;
    }
    EXPECT_EQ(notOpened, QStringList());
    findings.removeDuplicates();
    EXPECT_TRUE(findings.isEmpty()) << way.name << ":\n" << findings.join(u'\n').toStdString();
    std::cout << "Opened with " << way.name << ": " << opened.join(u", "_qs).toStdString() << std::endl;
}

INSTANTIATE_TEST_SUITE_P(EachWayOfFailing, FailingServicesWalk, ::testing::Range(size_t(0), failingWays().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             QString name = QString::fromLatin1(failingWays().at(info.param).name);
                             name.replace(QRegularExpression(u"[^A-Za-z0-9]+"_qs), u"_"_qs);
                             return name.toStdString();
                         });
