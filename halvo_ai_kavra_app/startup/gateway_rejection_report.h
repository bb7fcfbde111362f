#pragma once

#include "gateway_admin/views/pending_agents_banner.h"

#include <memory>

namespace kavra_admin {
class KavraApiClient;
}

namespace halvo_ai_kavra_app {

// The report of every pending-agents banner: types the rejection notice
// (names stripped of control characters and capped) into the banner's
// terminal session through the fleet API, with Enter, and ignores every
// failure. Without a fleet client it does nothing.
gateway_admin::PendingAgentRejected gatewayRejectionReport(std::shared_ptr<const kavra_admin::KavraApiClient> client);

} // namespace halvo_ai_kavra_app
