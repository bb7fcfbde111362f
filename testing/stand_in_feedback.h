#pragma once

namespace testing {

class FakeFeedbackService;

// Reports the stand-in's feedback service starts with, in several states: a
// draft, a new report with two screenshots, one in review, one rejected
// with reviewer notes and a resolved one, from two applications.
void seedStandInFeedback(FakeFeedbackService &service);

} // namespace testing
