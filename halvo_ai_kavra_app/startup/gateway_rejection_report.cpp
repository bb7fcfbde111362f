/*
 * Turns a rejected agent into a notice typed into its terminal session. The returned callback
 * starts one coroutine for each rejection and shares ownership of the client with it. A failed
 * send ends inside the coroutine, so the banner's caller sees no exception from it.
 */
#include "halvo_ai_kavra_app/startup/gateway_rejection_report.h"

#include "gateway_admin/models/gateway_formats.h"
#include "kavra_admin/services/kavra_api_client.h"

namespace halvo_ai_kavra_app {

namespace {

// Both parameters are taken by value so that the coroutine owns them while suspended, even if the
// callback is gone by then.
QCoro::Task<void> sendRejectionNotice(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                      gateway_admin::PendingAgentRejection rejection)
{
    if (!client)
        co_return;
    try {
        co_await client->sendCommand(rejection.machine,
                                     gateway_admin::rejectionNotice(rejection.themedNameOrId, rejection.serviceName),
                                     rejection.session, true);
    } catch (...) {
        // The rejection stands whether or not the session heard of it.
    }
}

} // namespace

gateway_admin::PendingAgentRejected gatewayRejectionReport(std::shared_ptr<const kavra_admin::KavraApiClient> client)
{
    return [client](gateway_admin::PendingAgentRejection rejection) {
        return sendRejectionNotice(client, std::move(rejection));
    };
}

} // namespace halvo_ai_kavra_app
