#pragma once

namespace testing {

class FakeCoordinatorService;

// The operator's personal to-dos ("tarvek-olund", one or more in every
// section, relative to now) with three tenants, and the concepts, know-how
// and to-do folders with nested folders and markdown documents.
void seedStandInTodos(FakeCoordinatorService &coordinator);
void seedStandInProjectFiles(FakeCoordinatorService &coordinator);

} // namespace testing

namespace testing {

// The artifact tree of three tenants, three levels deep, with one node of
// seven children, requirement files (with and without "id", one malformed,
// one "notes.yaml") and iteration folders (one without "iteration.yaml").
void seedStandInArtifacts(FakeCoordinatorService &coordinator);
// A part ("fleet-console") and a requirement of the map's first artifact
// ("velmora/ai-kavra-fleet", the first root the artifacts list shows).
void seedStandInFleetParts(FakeCoordinatorService &coordinator);

} // namespace testing
