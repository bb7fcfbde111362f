#pragma once

#include "halvo_feedback/longpress/long_press_feedback_sheet.h"

namespace halvo_ai_kavra_app {

class KavraApiService;

// The long-press feedback's coordinator calls through the shared coordinator
// service, which must outlive the sender.
halvo_feedback::LongPressFeedbackSender longPressFeedbackSender(const KavraApiService *api);

} // namespace halvo_ai_kavra_app
