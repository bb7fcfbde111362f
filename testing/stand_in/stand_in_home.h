#pragma once

namespace testing {

class FakeCoordinatorService;

// The stand-in's active workstreams and knowledge packs: three workstreams
// (one with a worker at work) and two packs (one never generated).
void seedStandInHome(FakeCoordinatorService &coordinator);

} // namespace testing
