// With every service failing in one of the ways a service fails (all but
// the sign-in itself and the client's own log going out), a walk over the
// client as a user opens it: every page of the
// navigation, and every page pushed over another and every dialog by the way
// the program declares for it (halvo_pluggable_ui::pageWays and dialogWays),
// with their submit pressed where they have one (one that comes only once its
// load has ended, where that load fails, read where its failure is said
// instead). On each it reads what the
// user reads, tooltips and accessible names too: no text shows internal text
// (class or function names, request lines, paths, Qt's own texts), none is
// in the other language than its page's (compared with the program's own
// words of that language too), no load goes on without end, no failure
// reaches nobody (the handling of uncaught errors), a failed request is said
// by a failure new since it went out, on the place that sent it, no empty
// state, count of nought or reassuring text stands where a load failed, and
// a form counts as submitted only when its request went out. Each way of failing is
// a test of its own, so that ctest runs them side by side; the declared ways
// are dealt to them in turn, in the order of their names.

#include "halvo_ai_kavra_app/startup/tests/running_client.h"
#include "halvo_ai_kavra_app/startup/tests/own_records.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "platform/net/http.h"
#include "halvo_log/services/global_error_handlers.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "testing/page_ways.h"
#include "testing/layout_audit.h"
#include "testing/shown_text.h"

#include "log_admin/state/log_connection_manager.h"

#include <QAbstractItemView>
#include <QAction>
#include <QPointer>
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

bool englishAt(const QWidget *where)
{
    return halvo_pluggable_ui::pageLanguage(where) == halvo_pluggable_ui::PageLanguage::english;
}

// The visible failure displays, with their texts (each display's own and
// its labels').
QList<testing::ReadText> failuresShown()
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
            else if (auto *text = qobject_cast<QTextEdit *>(display))
                said.append({text->toPlainText(), text});
            for (QLabel *label : display->findChildren<QLabel *>()) {
                if (label->isVisible())
                    said.append({label->text(), label});
            }
        }
    }
    // A message that goes by itself says no failure: a failure's message
    // stays until the user closes it, marked as a failure display.
    return said;
}

// What the windows show, tooltips and accessible names too: the main
// window and every window over it.
QList<testing::ReadText> everythingShown()
{
    QList<testing::ReadText> read;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && !top->inherits("QTipLabel"))
            read += testing::readableTexts(top, true);
    }
    return read;
}

bool within(const QWidget *place, const QWidget *widget)
{
    return place && widget && (place == widget || place->isAncestorOf(widget));
}

// A failure shown where the user is, for what was done at `place`: on the
// place, in a window over the main one, or in a message bar.
bool standsOn(const QWidget *place, const QWidget *shown, const QWidget *mainWindow)
{
    return shown->window() != mainWindow || within(place, shown)
           || qobject_cast<const halvo_pluggable_ui::MessageBar *>(shown)
           || qobject_cast<const halvo_pluggable_ui::MessageBar *>(shown->parentWidget());
}

// A page pushed over another or a dialog, by the way the program declares.
struct DeclaredWay
{
    QString name;
    halvo_pluggable_ui::PageWay way;
    bool dialog = false;
};

// Every way the program declares that a user takes, in the order of their
// names (a rule that stays when the list is read in another order); the
// ways and dialogs that the stand-in's data does not lead to are left out
// (and named by the looks over the pages and dialogs, which list them).
std::vector<DeclaredWay> declaredWays()
{
    std::vector<DeclaredWay> ways;
    for (const halvo_pluggable_ui::PageWay &way : halvo_pluggable_ui::pageWays()) {
        const QString name = halvo_pluggable_ui::pageWayName(way);
        if (!testing::waysTheStandInDoesNotReach().contains(name))
            ways.push_back({u"page "_qs + name, way, false});
    }
    for (const halvo_pluggable_ui::DialogWay &way : halvo_pluggable_ui::dialogWays()) {
        if (QByteArrayView(way.from) == "anywhere"
            || testing::dialogsTheStandInDoesNotReach().contains(QString::fromUtf8(way.page)))
            continue;
        ways.push_back({u"dialog "_qs + halvo_pluggable_ui::pageWayName(way), way, true});
    }
    std::sort(ways.begin(), ways.end(), [](const DeclaredWay &a, const DeclaredWay &b) { return a.name < b.name; });
    return ways;
}

// The declared ways that the walk does not open, each with why: a way that
// opens now fails the walk, so that it leaves this list.
const QStringList &waysTheWalkDoesNotOpen()
{
    static const QStringList notOpened{
        // It starts at a dialog that opens by itself, at no click of a user's.
        u"dialog annotationCanvas from page:feedbackCommentDialog by feedbackAnnotate"_qs,
        // The platform's date picker, which the tests' platform answers
        // without a window.
        u"dialog dateTimePickerDialog from page:todoEditScreen by todoDeadlinePick"_qs,
        u"dialog dateTimePickerDialog from personal-todos by addTodoDue"_qs,
    };
    return notOpened;
}

// The places where a failed request is not said yet, each as the walk
// names it, with the requests it found unsaid: failures to be mended in the
// product, not in the walk. (Their other rules still hold.) A place here
// that says its failure fails the walk, so that it leaves the list.
const QStringList &placesThatLeaveAFailureUnsaid()
{
    static const QStringList unsaid{
    };
    return unsaid;
}

// The requests of the shell's own parts around a page (the header's counts,
// the count of access requests in the bar, the chat panel's history and
// the pictures of its messages (said under each where the chat shows it), the
// application's poll of the credential grants waiting on an open vault,
// the client's registration of its permissions, whose answer nothing waits
// for), which a
// page does not say: the failures of these are looked for where the shell
// shows them, not on every page.
bool saidByTheShell(const QString &request)
{
    static const QRegularExpression shells(
        uR"(^GET (?:/api/(?:talvik/agents/activation-pending|talvik/attention/pending|talvik/user-prefs/chat-[^/]+/jsonl|talvik/exchange/raw/chat-attachments/.+|admin/requests)|/credential-grants)$|^POST /permissions/register$)"_qs);
    return shells.match(request).hasMatch();
}

// What the walk finds that is known and accepted, wherever it is found,
// each as the walk words it after the place, with why.
const QStringList &knownFindings()
{
    static const QStringList known{
        // The example of the folder a scheduled task runs in: a path is
        // what the field asks for.
        u"a file path: /opt/projects (workingDirField)"_qs,
        // The example of the command a scheduled task runs.
        u"a file path: bash /scripts/scrape.sh (commandField)"_qs,
        // The chat tab speaks of the session's history, which the chat reads
        // (its failure is said by the chat, and in the tab where it is the
        // tab's), not of the page's loads.
        u"an empty state or nought after a failed load: Noch keine Nachrichten in dieser Session. (chatTabEmpty)"_qs,
        // The folder on the machine an upload goes to, which the user picks
        // the file for.
        u"a file path: Upload a file to /opt/projects/exchange/tmux/... (uploadButton)"_qs,
        u"a file path: Datei in /opt/projects/exchange/tmux/... hochladen (uploadButton)"_qs,
    };
    return known;
}

// The dialogs whose accepting the walk leaves out, each with why: the walk
// goes on in the session it signed in, with the vault and log server
// connections it signed in with (a deletion that went through where the
// authentication service answers would take from the ways after it what
// they start from).
bool leftUnaccepted(const QWidget *dialog)
{
    static const QStringList dialogs{u"logoutConfirmDialog"_qs, u"deleteVaultDialog"_qs,
                                     u"deleteLogServerDialog"_qs};
    return dialogs.contains(dialog->objectName());
}

class FailingServicesWalk : public ::testing::TestWithParam<size_t>
{
protected:
    RunningClient client;
    testing::PaintLog paints;
    QStringList findings;
    // What the walk opened, each once.
    QStringList opened;

    // The services that fail: every one the client reads, the
    // authentication service (its grants, permissions, audit and the user's
    // connections) and the log server's queries among them.
    QList<testing::FakeHttpService *> services()
    {
        testing::StandInServices &standIn = client.standIn;
        return {&standIn.coordinator().http(), &standIn.attention().http(), &standIn.gateway().http(),
                &standIn.feedback().http(),    &standIn.chatTest().http(),  &standIn.ttsCache().http(),
                &standIn.vault().http(),       &standIn.auth().http(),      &standIn.logSink()};
    }

    // What keeps answering: the sign-in itself (the walk stays signed in)
    // and the client's own log going out (it is no page's; the walk waits
    // for it between pages).
    bool keepsAnswering(const testing::FakeHttpService *service, const testing::RecordedRequest &request)
    {
        if (service == &client.standIn.auth().http())
            return request.method == u"POST" && request.path == u"/auth/login";
        if (service == &client.standIn.logSink())
            return request.method == u"POST" && request.path == u"/api/log/bulk";
        return false;
    }

    void fail(const testing::ScriptedReply &reply)
    {
        for (testing::FakeHttpService *service : services()) {
            service->failWhere(
                [this, service](const testing::RecordedRequest &request) { return !keepsAnswering(service, request); },
                reply);
        }
    }

    void answer()
    {
        for (testing::FakeHttpService *service : services())
            service->clearFailures();
    }

    // How many requests each service was sent so far.
    using RequestMark = QList<qsizetype>;
    RequestMark requestMark()
    {
        RequestMark mark;
        for (testing::FakeHttpService *service : services())
            mark << service->requests().size();
        return mark;
    }

    // The requests sent since the mark that failed, as "<method> <path>".
    QStringList requestsSince(const RequestMark &mark)
    {
        QStringList sent;
        const QList<testing::FakeHttpService *> all = services();
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QList<testing::RecordedRequest> &requests = all.at(i)->requests();
            for (qsizetype at = mark.at(i); at < requests.size(); ++at) {
                if (!keepsAnswering(all.at(i), requests.at(at)))
                    sent << requests.at(at).method + u' ' + requests.at(at).path;
            }
        }
        sent.removeDuplicates();
        return sent;
    }

    // The failures shown at a moment, to tell a failure said since from one
    // left standing.
    struct SaidBefore
    {
        quint64 at = 0;
        QList<std::pair<QPointer<const QWidget>, QString>> shown;
    };
    SaidBefore saidNow()
    {
        SaidBefore said{paints.mark(), {}};
        for (const testing::ReadText &one : failuresShown())
            said.shown.append({one.where, one.text});
        return said;
    }

    // The failures said since `before` where the user is for `place`: shown
    // since, or with words they did not have, and standing on the place (see
    // standsOn). A failure left from an earlier step is not one of them.
    QList<testing::ReadText> saidSince(const SaidBefore &before, const QWidget *place)
    {
        QList<testing::ReadText> said;
        for (const testing::ReadText &one : failuresShown()) {
            if (!standsOn(place, one.where, &client.window))
                continue;
            const bool left = std::any_of(before.shown.cbegin(), before.shown.cend(), [&](const auto &shown) {
                return shown.first == one.where && shown.second == one.text;
            });
            if (!left || paints.shownAfter(one.where, before.at))
                said.append(one);
        }
        return said;
    }

    // The requests sent and the failures said at a moment.
    struct Since
    {
        RequestMark requests;
        SaidBefore said;
    };
    Since now() { return {requestMark(), saidNow()}; }

    // Which labels, lists and text views are read as the program's words:
    // those of the place opened, or of every page, or only those that say a
    // failure (on a page the walk did not open, whose records are the
    // service's or the user's words).
    enum class Records { onThePlace, everywhere, failuresOnly };

    // Reads what is shown at `name`: every text for the other language and
    // for internal text and, where a load failed, the place for an empty
    // state. `place` is where it happened (the page or dialog opened, the
    // page clicked on). Captions (buttons, tabs, titles, placeholders, column
    // headers, tooltips, accessible names) are read everywhere; labels, lists
    // and text views as `records` says. `failedSince`: the requests and
    // failures when the services began to fail, for a place opened with them
    // failing: a request of its own sent since is said by a failure new since
    // on the place, and no empty state or nought stands on a place opened.
    void read(const QString &name, QPointer<const QWidget> opened, Records records,
              std::optional<Since> failedSince = {})
    {
        // A dialog that closed once it was done (a form that saved and
        // went) leaves the user on the page under it: the place is there.
        const QWidget *place = opened && opened->isVisible() ? opened.data() : shownPage();
        if (!this->opened.contains(name))
            this->opened << name;
        if (const int uncaught = halvo_log::uncaughtExceptionsReported(); uncaught != m_uncaught) {
            findings << name + u": a failure reached no handler (an uncaught exception)"_qs;
            m_uncaught = uncaught;
        }
        // Measured once laid out: a failure shown last may still wait for
        // its place and its scroll area's range.
        for (int round = 0; round < 8; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!testing::waitUntil([&] { return testing::laidOut(&client.window); }, std::chrono::seconds(5)))
            findings << name + u": not laid out within 5 s"_qs;
        const QList<testing::ReadText> failures = failuresShown();
        for (const testing::ReadText &said : failures) {
            for (const QString &found : testing::internalTextIn({said.text}))
                findings << name + u": "_qs + found;
            // Read whole: the layout audit's rules on cut text, for the words
            // of the failure (wrapped where the page is narrow).
            auto *where = const_cast<QWidget *>(said.where);
            for (const QString &found : testing::auditLayout(where->window(), where)) {
                if (found.startsWith(u"text cut"_qs))
                    findings << name + u": "_qs + found;
            }
        }
        const QStringList failed = failedSince ? requestsSince(failedSince->requests) : QStringList();
        // (The poll of the credential grants reads the entries they name.)
        static const QRegularExpression grantedEntry(uR"(^GET /entries-v2/[^/]+$)"_qs);
        const bool grantsPolled = failed.contains(u"GET /credential-grants"_qs);
        QStringList ofThePage;
        for (const QString &request : failed) {
            if (!saidByTheShell(request) && !(grantsPolled && grantedEntry.match(request).hasMatch()))
                ofThePage << request;
        }
        // (A failure said once the page settled may take its place still.)
        // A place listed as leaving its failure unsaid that says it now
        // leaves the list.
        if (!ofThePage.isEmpty()) {
            const bool said = !saidSince(failedSince->said, place).isEmpty()
                              || testing::waitUntil([&] { return !saidSince(failedSince->said, place).isEmpty(); },
                                                    std::chrono::seconds(3));
            if (placesThatLeaveAFailureUnsaid().contains(name)) {
                if (said)
                    findings << name + u": says its failure now; it leaves the list"_qs;
            } else if (!said) {
                for (const QString &request : std::as_const(ofThePage))
                    findings << name + u": nothing new on the place says that "_qs + request + u" failed"_qs;
            }
        }
        const auto inFailure = [&](const QWidget *widget) {
            for (const QWidget *at = widget; at; at = at->parentWidget()) {
                if (halvo_pluggable_ui::isFailureDisplay(at))
                    return true;
            }
            return false;
        };
        for (const testing::ReadText &shown : everythingShown()) {
            const bool onThePlace = within(place, shown.where);
            const bool failure = inFailure(shown.where);
            if (records != Records::failuresOnly && onThePlace && !ofThePage.isEmpty() && !failure
                && testing::saysNothingIsThere(shown.text, ownWords()))
                findings << name + u": an empty state or nought after a failed load: "_qs + shown.text.simplified()
                                + u" ("_qs + shown.where->objectName() + u")"_qs;
            const bool record = qobject_cast<const QLabel *>(shown.where)
                                || qobject_cast<const QAbstractItemView *>(shown.where)
                                || qobject_cast<const QPlainTextEdit *>(shown.where)
                                || qobject_cast<const QTextEdit *>(shown.where);
            const bool readAsWords = records == Records::everywhere || (records == Records::onThePlace && onThePlace);
            if (record && !failure && !shown.hint && !readAsWords)
                continue;
            const bool english = englishAt(shown.where);
            QStringList found = testing::programWordsOfOtherLanguageIn({shown.text}, english, ownWords());
            if (failure || (!record && !shown.hint)) {
                found += testing::otherLanguageIn({shown.text}, english);
                found += testing::internalTextIn({shown.text});
            } else {
                // A record, a tooltip or an accessible name: the program's
                // literals it is made of are read, not the service's or the
                // user's words (a goal's title, a log line, a server's
                // address) they carry.
                const QStringList literals = testing::programLiteralsIn(shown.text, ownWords());
                found += testing::otherLanguageIn(literals, english);
                found += testing::internalTextIn(literals);
            }
            for (const QString &one : found)
                findings << name + u": "_qs + one + u" ("_qs + shown.where->objectName() + u")"_qs;
        }
    }

    int m_uncaught = halvo_log::uncaughtExceptionsReported();

    // Answers a question the client asks over what the walk opened (a
    // "leave?" before typed text goes) through its own buttons: drops what
    // the walk typed, or cancels. Whether one was asked.
    bool answerQuestion()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return false;
        if (auto *discard = modal->findChild<QAbstractButton *>(u"dropInputDiscard"_qs); discard && discard->isVisible()) {
            discard->click();
            return true;
        }
        for (QDialogButtonBox *box : modal->findChildren<QDialogButtonBox *>()) {
            for (QAbstractButton *button : box->buttons()) {
                if (button->isVisible() && box->buttonRole(button) == QDialogButtonBox::RejectRole) {
                    button->click();
                    return true;
                }
            }
        }
        if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialog->reject();
            return true;
        }
        modal->close();
        return true;
    }

    // Back to the known state each way starts from: no window over the main
    // one, no sheet, no page pushed, every question answered, the services
    // answering, the window at its size.
    void closeOpened()
    {
        PluggableApp *shell = client.startup->shell();
        const bool closed = testing::waitUntil(
            [&] {
                if (answerQuestion())
                    return false;
                bool open = false;
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (top != &client.window && top->isVisible() && top->isWindow() && !top->inherits("QTipLabel")
                        && !top->inherits("QMenu")) {
                        top->close();
                        open = true;
                    }
                }
                for (auto *sheet : client.window.findChildren<halvo_pluggable_ui::BottomSheet *>()) {
                    if (sheet->isVisible()) {
                        sheet->close();
                        open = true;
                    }
                }
                for (auto *navigator : client.window.findChildren<halvo_pluggable_ui::RootNavigator *>()) {
                    if (navigator->canPop()) {
                        navigator->pop();
                        open = true;
                    }
                }
                return !open && !QApplication::activeModalWidget() && !testing::topPushedPage(*shell, client.window);
            },
            std::chrono::seconds(10));
        if (!closed)
            findings << u"what a way opened could not be closed before the next way"_qs;
        answer();
        if (client.window.size() != QSize(1280, 800)) {
            client.window.resize(1280, 800);
            if (!testing::waitUntil([&] { return client.window.size() == QSize(1280, 800); }))
                findings << u"the window did not take its size back"_qs;
        }
        QApplication::processEvents();
    }

    // The page the user is on: the one pushed on top, else the routed one.
    QWidget *shownPage()
    {
        PluggableApp *shell = client.startup->shell();
        if (QWidget *pushed = testing::topPushedPage(*shell, client.window))
            return pushed;
        return shell->currentPage();
    }

    QWidget *shownNamed(const QString &name)
    {
        return testing::shownIn<QWidget>(client.window, name);
    }

    enum class Submitted { noSubmit, nothingSent, sent };

    // Where the page or dialog has a button that submits: fills every field
    // and presses it; whether its request went out (a form that refuses what
    // the walk typed sends none).
    Submitted submit(QWidget *form, bool dialog)
    {
        // Its button that submits: named so, on the form or (a page) in the
        // bar over it; a dialog's that accepts.
        static const QRegularExpression submits(u"(Submit|Save|Create|Send)(Action|Button)?$"_qs);
        QAbstractButton *pressed = nullptr;
        QList<QWidget *> holders{form};
        if (!dialog)
            holders << &client.window;
        for (QWidget *holder : holders) {
            for (QAbstractButton *button : holder->findChildren<QAbstractButton *>()) {
                if (!pressed && button->isVisible() && submits.match(button->objectName()).hasMatch())
                    pressed = button;
            }
        }
        for (QDialogButtonBox *box : form->findChildren<QDialogButtonBox *>()) {
            for (QAbstractButton *button : box->buttons()) {
                if (!pressed && box->buttonRole(button) == QDialogButtonBox::AcceptRole && button->isVisible())
                    pressed = button;
            }
        }
        if (!pressed || leftUnaccepted(form))
            return Submitted::noSubmit;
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
        // A form that refuses what the walk typed sends nothing.
        if (!pressed->isEnabled())
            return Submitted::nothingSent;
        const RequestMark before = requestMark();
        // What was said already (the page under a dialog says its own
        // failure): the submit's own failure is a new one.
        QStringList saidBefore;
        for (const testing::ReadText &read : failuresShown())
            saidBefore << read.text;
        // The form's saves, where it sends through the kit's guard: what
        // was sent is known once they have ended (their answer came, so the
        // service had the request), not when some other failure shows.
        QList<QPointer<halvo_pluggable_ui::SubmitGuard>> guards;
        for (halvo_pluggable_ui::SubmitGuard *guard : form->findChildren<halvo_pluggable_ui::SubmitGuard *>())
            guards << guard;
        const auto saving = [&] {
            return std::any_of(guards.cbegin(), guards.cend(), [](const auto &guard) { return guard && guard->isBusy(); });
        };
        pressed->click();
        if (!testing::waitUntil([&] { return !saving(); }, std::chrono::seconds(10)))
            findings << form->objectName() + u": its save did not end within 10 s with the services failing"_qs;
        // Until the failure is said (or the form checked what was typed).
        // Whether and what it says is judged after, by the read of what it
        // shows and the rule on requests that failed unsaid.
        [[maybe_unused]] const bool said = guards.isEmpty()
                                           && testing::waitUntil(
                                               [&] {
                                                   for (const testing::ReadText &read : failuresShown()) {
                                                       if (!saidBefore.contains(read.text))
                                                           return true;
                                                   }
                                                   return false;
                                               },
                                               std::chrono::seconds(10));
        return requestsSince(before).isEmpty() ? Submitted::nothingSent : Submitted::sent;
    }
};

} // namespace

TEST_P(FailingServicesWalk, EveryPageSaysItsFailureInWordsOfItsLanguage)
{
    using namespace std::chrono_literals;
    const FailingWay way = failingWays().at(GetParam());
    // What this client holds of its own: texts and voice notes from sends
    // that failed, a recording.
    ASSERT_NO_FATAL_FAILURE(keepOwnRecords(client.platform, client.dataFolder(), client.standIn.demoUserId(),
                                           client.standIn.operatorKey()));
    PluggableApp *shell = client.signedInShell();
    ASSERT_NE(shell, nullptr);
    // Short bounds: a call given up ends in its failure in a second or two.
    const platform::ScopedDefaultBounds bounds({1s, 2s, 3s, 16 * 1024 * 1024});

    // Every page pushed over another and every dialog, by its declared way,
    // this way of failing's share of them: what leads there with the
    // services answering, the last click with them failing. (First: a page
    // of the navigation opened with the services failing may keep its
    // failure, where the way starts, while the walk is signed in.) What a
    // way needs first (an open vault, a log server active or none) it
    // brings about itself.
    const std::vector<DeclaredWay> ways = declaredWays();
    const qsizetype loggedBeforeTheWays = client.standIn.logQuery().entries().size();
    // (A list that came out empty would pass with nothing opened.)
    ASSERT_GT(ways.size(), 60u) << "the program declares no ways";
    // (An entry that names no way the walk takes would be opened by nothing.)
    for (const QString &listed : waysTheWalkDoesNotOpen()) {
        EXPECT_TRUE(std::any_of(ways.begin(), ways.end(), [&](const DeclaredWay &w) { return w.name == listed; }))
            << "listed as not opening, but the walk takes no such way: " << listed.toStdString();
    }
    for (size_t index = GetParam(); index < ways.size(); index += failingWays().size()) {
        const DeclaredWay &declared = ways.at(index);
        closeOpened();
        std::optional<Since> failedSince;
        QString why;
        // A listed way fails as soon as the page it starts on has settled
        // without its control, not at the load bound.
        const bool listed = waysTheWalkDoesNotOpen().contains(declared.name);
        // The page the last click is made on.
        QPointer<QWidget> clickedOn;
        const QPointer<QWidget> page = testing::openByWay(
            *shell, client.window, paints, declared.way, &why,
            listed ? testing::ControlWait::untilSettled : testing::ControlWait::untilShown, [&] {
                // The loads of the pages the way led through have ended: what
                // fails from here is the last click's, not a late load of the
                // page under it (which says its own failure where it shows).
                if (!testing::waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }))
                    findings << declared.name + u": the loads of the way there did not end"_qs;
                // (A page that loads by a way of its own shows it loading.)
                QWidget *under = testing::topPushedPage(*shell, client.window);
                if (!under)
                    under = shell->currentPage();
                if (under) {
                    if (const QString unsettled = testing::waitSettled(under, paints, 0); !unsettled.isEmpty())
                        findings << declared.name + u": the page the way leads through: "_qs + unsettled;
                }
                clickedOn = under;
                failedSince = now();
                fail(way.reply);
            });
        if (!page) {
            // A page or dialog that comes once its load has ended does not
            // come where that load fails: the failure said instead where the
            // user is (on the page clicked on, in a dialog over the window or
            // in the message bar) is read there, and the way counts as
            // walked. Only where the last click was made, sent a request of
            // the page's own and something new is said since.
            const bool clicked = failedSince && why == u"the page did not open"_qs;
            const QStringList sent = clicked ? requestsSince(failedSince->requests) : QStringList();
            const bool sentItsOwn =
                std::any_of(sent.cbegin(), sent.cend(), [](const QString &r) { return !saidByTheShell(r); });
            if (sentItsOwn
                && testing::waitUntil([&] { return !saidSince(failedSince->said, clickedOn).isEmpty(); },
                                      std::chrono::seconds(3))) {
                if (listed)
                    findings << declared.name
                                    + u": says its failure where the user is now; it leaves the list of ways the walk does not open"_qs;
                read(declared.name, clickedOn.data(), Records::failuresOnly, failedSince);
                continue;
            }
            if (!listed)
                findings << declared.name + u": did not open: "_qs + why;
            continue;
        }
        if (listed)
            findings << declared.name + u": opens now; it leaves the list of ways the walk does not open"_qs;
        if (const QString unsettled = testing::waitSettled(page, paints, 0); !unsettled.isEmpty())
            findings << declared.name + u": "_qs + unsettled;
        read(declared.name, page.data(), Records::onThePlace, failedSince);
        if (!page)
            continue;
        const Since beforeSubmit = now();
        switch (submit(page, declared.dialog)) {
        case Submitted::noSubmit:
            break;
        case Submitted::nothingSent:
            opened << declared.name + u" (its submit sent nothing of what the walk typed)"_qs;
            break;
        case Submitted::sent:
            read(declared.name + u" submitted"_qs, page.data(), Records::onThePlace, beforeSubmit);
            break;
        }
    }
    closeOpened();

    // Every page of the navigation. (The log browser lists what the client
    // logged: what the walk made it log is forgotten before each page, being
    // no data of the services'. The log pages show the data of the server
    // picked: a way may have left none active.)
    {
        QString why;
        ASSERT_TRUE(testing::bringAbout(*shell, client.window, "active log server", &why)) << why.toStdString();
        ASSERT_TRUE(testing::waitUntil([&] { return client.startup->logConnections()->activeConnection() != nullptr; }));
        closeOpened();
    }
    for (const halvo_pluggable_ui::NavigationItem &item : everyEntry(shell)) {
        client.startup->log()->flush();
        if (!testing::waitUntil([&] {
                return client.startup->log()->bufferedCount() == 0 && client.startup->log()->uploadsInFlight() == 0;
            }))
            findings << item.route + u": the client's log did not reach the log service"_qs;
        client.standIn.logQuery().keepFirst(loggedBeforeTheWays);
        // What the page before still loads (a poll of its own) ends first:
        // its late request is not this page's.
        if (!testing::waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }))
            findings << item.route + u": the loads of the page before did not end"_qs;
        const Since failedFrom = now();
        fail(way.reply);
        if (const QString unsettled = openSettled(shell, paints, item.route); !unsettled.isEmpty())
            findings << item.route + u": "_qs + unsettled;
        read(item.route, shell->currentPage(), Records::everywhere, failedFrom);
        closeOpened();
    }

    // Every page the program routes was opened.
    QStringList notOpened;
    for (const halvo_pluggable_ui::NavigationItem &item : everyEntry(shell)) {
        if (!opened.contains(item.route))
            notOpened << item.route;
    }
    EXPECT_EQ(notOpened, QStringList());
    findings.removeDuplicates();
    QStringList known;
    for (const QString &finding : std::as_const(findings)) {
        if (knownFindings().contains(finding.section(u": "_qs, 1)))
            known << finding;
    }
    for (const QString &finding : std::as_const(known))
        findings.removeAll(finding);
    if (!known.isEmpty())
        std::cout << "known and accepted, with " << way.name << ":\n" << known.join(u'\n').toStdString() << std::endl;
    EXPECT_TRUE(findings.isEmpty()) << way.name << ":\n" << findings.join(u'\n').toStdString();
    std::cout << "Opened with " << way.name << ": " << opened.join(u", "_qs).toStdString() << std::endl;
}

INSTANTIATE_TEST_SUITE_P(EachWayOfFailing, FailingServicesWalk, ::testing::Range(size_t(0), failingWays().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             QString name = QString::fromLatin1(failingWays().at(info.param).name);
                             name.replace(QRegularExpression(u"[^A-Za-z0-9]+"_qs), u"_"_qs);
                             return name.toStdString();
                         });
