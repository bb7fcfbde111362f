#include "halvo_log/fakes/scoped_error_reporter.h"

#include "halvo_log/services/global_error_handlers.h"
#include "halvo_log/services/halvo_log.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

namespace halvo_log {

ScopedErrorReporter::ScopedErrorReporter(testing::FakeHttpService &service, ErrorReporter::UserIdGetter currentUserId)
    : m_service(service)
{
    m_service.on(QStringLiteral("POST"), QStringLiteral("/api/log/bulk"), testing::ScriptedReply::empty(204));
    m_log = std::make_unique<HalvoLog>(
        HalvoLogConfig::standard(m_service.baseUrl().toString(), QString::fromLatin1(kServiceKey)),
        HalvoLog::generateUuid());
    m_reporter = &ErrorReporter::init(m_log.get(), std::move(currentUserId));
}

ScopedErrorReporter::~ScopedErrorReporter()
{
    removeGlobalErrorHandlers();
    ErrorReporter::reset();
}

QList<halvo_base::Json> ScopedErrorReporter::uploadedEntries()
{
    // Every upload counts, also those the log started by itself before
    // (several may be in flight): waiting for the first answer alone reads
    // the service before the last batch arrived when the machine is busy.
    m_log->flush();
    if (!testing::waitUntil([this] { return m_log->uploadsInFlight() == 0; }, std::chrono::seconds(60)))
        ADD_FAILURE() << "uploads of the log still on their way after 60 s";
    return uploadedLogEntries(m_service);
}

QList<halvo_base::Json> uploadedLogEntries(const testing::FakeHttpService &service)
{
    QList<halvo_base::Json> entries;
    for (const auto &request : service.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/log/bulk"))) {
        const auto body = halvo_base::parseJson(request.body);
        if (!body)
            continue;
        for (const auto &entry : halvo_base::readArray(*body, "entries"))
            entries.append(entry);
    }
    return entries;
}

} // namespace halvo_log
