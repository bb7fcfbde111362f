#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_log/services/error_reporter.h"

#include <QList>

#include <memory>

namespace halvo_base {
class Clock;
}

namespace testing {
class FakeHttpService;
}

namespace halvo_log {

class HalvoLog;

// For tests: makes the process-wide reporter write to a log client that
// uploads to a loopback fake log service (which answers 204), and removes
// the reporter and the global handlers again when it goes.
class ScopedErrorReporter
{
public:
    explicit ScopedErrorReporter(testing::FakeHttpService &service, ErrorReporter::UserIdGetter currentUserId = {});
    ~ScopedErrorReporter();
    ScopedErrorReporter(const ScopedErrorReporter &) = delete;
    ScopedErrorReporter &operator=(const ScopedErrorReporter &) = delete;

    HalvoLog &log() { return *m_log; }
    ErrorReporter &reporter() { return *m_reporter; }

    // Flushes the client and returns every entry the fake service has
    // received so far, in order.
    QList<halvo_base::Json> uploadedEntries();

    static constexpr const char *kServiceKey = "halvolog_0123456789abcdef0123456789abcdef";

private:
    testing::FakeHttpService &m_service;
    std::unique_ptr<HalvoLog> m_log;
    ErrorReporter *m_reporter = nullptr;
};

// The entries of every bulk upload the service received, in order.
QList<halvo_base::Json> uploadedLogEntries(const testing::FakeHttpService &service);

} // namespace halvo_log
