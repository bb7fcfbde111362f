/*
 * Binds the long-press feedback sheet's hooks to the coordinator client. The factory fills the
 * sender with lambdas that hold the bare client pointer and hand their arguments on to the
 * coroutines above. Uploads go straight to the client, while a transcript first passes a check for
 * an earlier send with an unknown outcome. A null client is accepted when the sender is built and
 * shows up when a hook is called.
 */
#include "halvo_ai_kavra_app/startup/long_press_feedback_sender.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/coordinator/state/send_again.h"

#include <stdexcept>

namespace halvo_ai_kavra_app {
namespace {

void requireService(const KavraApiService *api)
{
    if (!api)
        throw std::runtime_error("the coordinator service is not configured");
}

QCoro::Task<halvo_base::Json> uploadFeedbackFile(const KavraApiService *api, QString machine, QByteArray bytes,
                                                 QString fileName, QString subpath)
{
    // Thrown inside the coroutine, so the error travels in the task and surfaces where it is
    // awaited.
    requireService(api);
    co_return co_await api->uploadExchangeFile(machine, bytes, fileName, subpath, true);
}

// After a send of the same message whose answer did not come, the
// coordinator's activity is looked at first and nothing goes out where it
// arrived.
HALVO_SUBMISSION_WAY("long-press feedback");
QCoro::Task<halvo_base::Json> submitFeedback(const KavraApiService *api, QString machine, QString target,
                                             QString content, halvo_base::Json context, QString source)
{
    requireService(api);
    const QString session = chatSessionOf(context);
    // Machine, session and content together identify the message; the lookup and the record below
    // must use the same three.
    const std::optional<QDateTime> unknownAt = api->unknownSendAt(machine, session, content);
    // Without an unknown send the time is just a filler (now) and the flag is false; the flag
    // tells the two cases apart.
    const EarlierSend earlier{content, unknownAt.value_or(QDateTime::currentDateTimeUtc()), unknownAt.has_value(),
                              {machine}, session};
    // Filled by reference from the lambda; if the send is skipped, the caller gets this empty
    // object.
    halvo_base::Json answer = halvo_base::Json::object();
    co_await sendAgainOnce(api, earlier,
                           [api, machine, target, content, context, source, &answer]() -> QCoro::Task<void> {
                               answer = co_await api->submitTranscript(machine, target, content, context, source);
                           });
    co_return answer;
}

} // namespace

halvo_feedback::LongPressFeedbackSender longPressFeedbackSender(const KavraApiService *api)
{
    halvo_feedback::LongPressFeedbackSender sender;
    sender.uploadExchangeFile = [api](QString machine, QByteArray bytes, QString fileName, QString subpath) {
        return uploadFeedbackFile(api, std::move(machine), std::move(bytes), std::move(fileName), std::move(subpath));
    };
    // Unlike the other two hooks, this one does not throw without a client: the URL comes back
    // unchanged.
    sender.exchangeServeUrl = [api](QString url) { return api ? api->exchangeServeUrl(url) : url; };
    sender.submitTranscript = [api](QString machine, QString target, QString content, halvo_base::Json context,
                                    QString source) {
        return submitFeedback(api, std::move(machine), std::move(target), std::move(content), std::move(context),
                              std::move(source));
    };
    return sender;
}

} // namespace halvo_ai_kavra_app
