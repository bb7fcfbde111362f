#pragma once

namespace testing {

class FakeCoordinatorService;

// The coordinator's outbox of "talvik" (a report, a blocker and a question
// with a section of every kind, its form schema) and two agent activation
// requests waiting for a decision.
void seedAgentInbox(FakeCoordinatorService &coordinator);

} // namespace testing
