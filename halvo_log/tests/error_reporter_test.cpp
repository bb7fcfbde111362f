/*
 * Sends errors, warnings and Qt messages through the process-wide error reporter and checks the
 * JSON entries that arrive at a fake HTTP service. A ScopedErrorReporter makes a reporter
 * available for one test, if need be with a callback that names the signed-in user, and
 * uploadedEntries() yields what was sent. Several entries are compared as dumped text, so the
 * order of their members counts as well as the values. The tests of the global handlers install
 * them once the scope exists, since without a reporter installing does nothing.
 */
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log/services/global_error_handlers.h"
#include "halvo_log/services/halvo_log.h"
#include "platform/net/failure_words.h"

#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <qcoro/qcorotimer.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using halvo_base::Json;
using halvo_log::CaughtError;
using halvo_log::ErrorReporter;
using halvo_log::ScopedErrorReporter;
using testing::FakeHttpService;

namespace {

Json object(std::initializer_list<std::pair<const char *, Json>> members)
{
    Json out = Json::object();
    for (const auto &[key, value] : members)
        out[key] = value;
    return out;
}

// What a test compares of an entry: everything but the app, session and time.
Json essentials(const Json &entry)
{
    Json out = Json::object();
    // The fixed list sets the order of the copied members, and a member the entry lacks stays out,
    // so a dump also shows that "extra" is absent and not null.
    for (const char *key : {"level", "source", "event", "message", "extra"}) {
        if (entry.contains(key))
            out[key] = entry.at(key);
    }
    return out;
}

class ThrowingObject : public QObject
{
public:
    bool event(QEvent *) override { throw std::runtime_error("escaped the handler"); }
};

// Global because a Qt message handler is a plain function pointer and cannot capture; a test
// clears it before use.
QList<QString> g_passedOn;
void capturingHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_passedOn.append(message);
}

} // namespace

TEST(ErrorReporter, ReportPutsErrorValuesThenTheUserThenTheCallersExtra)
{
    FakeHttpService service;
    ScopedErrorReporter scope(service, [] { return u"user-7"_qs; });
    // The caller's "error" replaces the text "HTTP 502" but keeps its place behind error_type; the
    // new member "machine" goes to the end, after user_id.
    ErrorReporter::instance()->report(CaughtError{u"KavraApiException"_qs, u"HTTP 502"_qs}, u"#0 main"_qs,
                                      u"machines.list_windows"_qs, u"Konnte nicht laden."_qs,
                                      object({{"error", "caller wins"}, {"machine", "talvik"}}));
    ErrorReporter::instance()->report(CaughtError{u"E"_qs, u"t"_qs}, std::nullopt, u"s"_qs, u"no stack"_qs);

    const auto entries = scope.uploadedEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(essentials(entries.at(0)).dump(),
              R"({"level":"error","source":"machines.list_windows","event":"caught","message":"Konnte nicht laden.",)"
              R"("extra":{"error_type":"KavraApiException","error":"caller wins","stack":"#0 main","user_id":"user-7",)"
              R"("machine":"talvik"}})");
    EXPECT_EQ(entries.at(1).at("extra").dump(), R"({"error_type":"E","error":"t","user_id":"user-7"})");
}

TEST(ErrorReporter, WarnAndInfoAddTheUserAndLeaveAnEmptyExtraOut)
{
    FakeHttpService service;
    // Logged while there is no reporter: the entry is dropped, not kept for later, so two entries
    // and not three are expected below.
    ErrorReporter::warn(u"kavra_app.early"_qs, u"before_init"_qs, u"dropped"_qs);
    QString userId;
    // The callback reads userId by reference and is asked anew for an entry: it gives an empty id
    // for the first warning and "u1" for the info after it.
    ScopedErrorReporter scope(service, [&userId] { return userId; });
    ErrorReporter::warn(u"kavra_app.auth"_qs, u"no_user"_qs, u"nobody signed in"_qs);
    userId = u"u1"_qs;
    ErrorReporter::info(u"kavra_app.auth"_qs, u"signed_in"_qs, u"hello"_qs, object({{"user_id", "override"}, {"n", 1}}));

    const auto entries = scope.uploadedEntries();
    ASSERT_EQ(entries.size(), 2);
    // An empty user id adds no user_id, which leaves the extra empty and so out of the entry.
    EXPECT_EQ(essentials(entries.at(0)).dump(),
              R"({"level":"warn","source":"kavra_app.auth","event":"no_user","message":"nobody signed in"})");
    EXPECT_EQ(essentials(entries.at(1)).dump(),
              R"({"level":"info","source":"kavra_app.auth","event":"signed_in","message":"hello",)"
              R"("extra":{"user_id":"override","n":1}})");
}

TEST(ErrorReporter, EntriesFromAnotherThreadReachTheLog)
{
    FakeHttpService service;
    ScopedErrorReporter scope(service);
    std::unique_ptr<QThread> worker(QThread::create([] {
        ErrorReporter::info(u"kavra_app.vault"_qs, u"keys_derived"_qs, u"from a worker"_qs);
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    // The end of the worker does not yet mean that the log holds its entry, so the test waits for
    // the count before it reads the uploads.
    ASSERT_TRUE(testing::waitUntil([&] { return scope.log().bufferedCount() == 1; }));
    EXPECT_EQ(scope.uploadedEntries().at(0).at("message"), "from a worker");
}

TEST(ErrorReporter, CaughtErrorsNameTheirDynamicType)
{
    try {
        throw std::out_of_range("index 3");
    } catch (const std::exception &e) {
        // Caught as std::exception, the error must still be named after the thrown class and not
        // after the type of the reference.
        const CaughtError error = CaughtError::fromException(e);
        EXPECT_EQ(error.type, u"std::out_of_range");
        EXPECT_EQ(error.text, u"index 3");
    }
    const CaughtError other = CaughtError::fromExceptionPtr(std::make_exception_ptr(42));
    EXPECT_EQ(other.type, u"int");
}

TEST(GlobalErrorHandlers, FrameworkMessagesAreLoggedAndPassedOn)
{
    FakeHttpService service;
    halvo_log::installGlobalErrorHandlers(); // no reporter yet: nothing happens
    EXPECT_FALSE(halvo_log::globalErrorHandlersInstalled());

    ScopedErrorReporter scope(service, [] { return u"u1"_qs; });
    g_passedOn.clear();
    // capturingHandler goes in first, so that it is the earlier handler the global ones pass
    // messages on to.
    const QtMessageHandler before = qInstallMessageHandler(capturingHandler);
    halvo_log::installGlobalErrorHandlers();
    halvo_log::installGlobalErrorHandlers(); // a second call chains nothing twice
    qWarning("layout went wrong");
    qDebug("just chatter");
    // Removal puts capturingHandler back in charge: "after removal" reaches g_passedOn but makes
    // no entry.
    halvo_log::removeGlobalErrorHandlers();
    qWarning("after removal");
    qInstallMessageHandler(before);

    EXPECT_EQ(g_passedOn, (QList<QString>{u"layout went wrong"_qs, u"just chatter"_qs, u"after removal"_qs}));
    const auto entries = scope.uploadedEntries();
    // Of the three messages one is logged: the debug line is passed on without an entry, and the
    // last came after the removal.
    ASSERT_EQ(entries.size(), 1);
    const Json &entry = entries.at(0);
    EXPECT_EQ(entry.at("level"), "error");
    EXPECT_EQ(entry.at("source"), "qt");
    EXPECT_EQ(entry.at("event"), "uncaught");
    EXPECT_NE(entry.at("message").get<std::string>().find("layout went wrong"), std::string::npos);
    const Json &extra = entry.at("extra");
    EXPECT_EQ(extra.at("error_type"), "QtWarningMsg");
    EXPECT_EQ(extra.at("error"), "layout went wrong");
    EXPECT_EQ(extra.at("library"), "default");
    EXPECT_EQ(extra.at("user_id"), "u1");
}

TEST(GlobalErrorHandlers, ExceptionsEscapingEventHandlersAndTasksAreFatalAndNotHandled)
{
    FakeHttpService service;
    ScopedErrorReporter scope(service);
    halvo_log::installGlobalErrorHandlers();

    ThrowingObject target;
    QEvent event(QEvent::User);
    // The exception thrown in event() ends at dispatchReportingErrors, which reports it and
    // answers false, as for an event that nobody handled.
    const bool handled = halvo_log::dispatchReportingErrors(
        [&] { return QCoreApplication::sendEvent(&target, &event); });
    EXPECT_FALSE(handled);

    bool reached = false;
    // reached is a parameter and not a capture: the lambda object is gone at the end of this
    // statement, while the coroutine resumes 10 ms later and can then use only what its own frame
    // holds.
    halvo_log::runDetached([](bool &reached) -> QCoro::Task<void> {
        QTimer timer;
        timer.start(10);
        co_await timer;
        reached = true;
        throw std::logic_error("escaped the task");
    }(reached));
    // No suspension lies between setting reached and the throw, so the exception has left the
    // task's body by the time the wait sees the flag.
    ASSERT_TRUE(testing::waitUntil([&] { return reached; }));

    const auto entries = scope.uploadedEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(essentials(entries.at(0)).value("message", ""), "escaped the handler");
    for (const auto &[entry, type] : {std::pair{entries.at(0), "std::runtime_error"}, {entries.at(1), "std::logic_error"}}) {
        EXPECT_EQ(entry.at("level"), "fatal");
        EXPECT_EQ(entry.at("source"), "platform");
        EXPECT_EQ(entry.at("event"), "uncaught");
        EXPECT_EQ(entry.at("extra").at("error_type"), type);
        EXPECT_FALSE(entry.at("extra").contains("error"));
    }
    EXPECT_EQ(entries.at(1).at("message"), "escaped the task");
    EXPECT_TRUE(entries.at(0).at("extra").contains("stack"));
}

// A shown failure is told in words, and its detail (the error's type and
// text, which the user never reads) goes to the log: without that line
// support has nothing to go on.
TEST(ReportedFailure, ShowsTheWordsInTheScreensLanguageAndLogsTheDetail)
{
    FakeHttpService service;
    ScopedErrorReporter scope(service);
    const platform::WordedError refused("GET /api/machines: status 503",
                                        {u"Der Dienst ist gerade nicht erreichbar."_qs,
                                         u"The service is not available right now."_qs});
    const struct
    {
        const char *name;
        // A function and not a ready text, so that the report is made inside the loop, under its
        // trace and in the order of the cases.
        std::function<QString()> show;
        QString shown;
    } cases[] = {
        {"inside the catch", [&] {
             try {
                 throw refused;
             } catch (...) {
                 // No error is passed: the call takes the exception being handled, so it has to
                 // stand inside the catch block.
                 return halvo_log::reportedFailure(u"fleet.machines"_qs, u"Failed to load machines."_qs,
                                                   platform::Language::english);
             }
         },
         u"Failed to load machines.\nThe service is not available right now."_qs},
        {"caught earlier", [&] {
             return halvo_log::reportedFailure(CaughtError::fromException(refused), u"fleet.machines"_qs,
                                               u"Maschinen konnten nicht geladen werden."_qs);
         },
         u"Maschinen konnten nicht geladen werden.\nDer Dienst ist gerade nicht erreichbar."_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.show(), c.shown);
    }
    const auto entries = scope.uploadedEntries();
    ASSERT_EQ(entries.size(), std::size(cases));
    for (const Json &entry : entries) {
        EXPECT_EQ(essentials(entry).dump(),
                  R"({"level":"warn","source":"fleet.machines","event":"failed","message":"GET /api/machines: status 503",)"
                  R"("extra":{"error_type":"platform::WordedError"}})");
    }
}
