#pragma once

namespace testing {

class FakeCoordinatorService;

// The coordinator's outbox of "talvik" (a report, a blocker and a question
// with a section of every kind, its form schema) and two agent activation
// requests waiting for a decision.
void seedAgentInbox(FakeCoordinatorService &coordinator);

// The worker queue (three workers, one idle) and the operator's recent
// activity: entries of every source, two repeated submissions, attachments
// (pictures of the exchange folder and a file) and a feedback text.
void seedAgentActivity(FakeCoordinatorService &coordinator);

} // namespace testing
