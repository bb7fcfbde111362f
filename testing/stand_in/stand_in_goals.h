#pragma once

namespace testing {

class FakeArtifactsService;

// Goals in four tenants: six roots in "halvo" (one with ten sub-goals),
// seven in "quenlo", overdue day and quarter targets in "drovani", and a
// "tarvek-r-olund" goal whose parent lies in "halvo".
void seedStandInGoals(FakeArtifactsService &artifacts);

} // namespace testing
