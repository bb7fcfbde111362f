#pragma once

#include <QString>

namespace testing {

class FakeArtifactsService;

// The artifact catalogue the stand-in starts with: four tenants with a few
// dozen artifacts, goals pursued by some of them, active workstreams in
// every state, relationships around the first artifacts and entity documents
// with overview, files, tests and skills. Requests need `apiKey`.
void seedStandInMap(FakeArtifactsService &service, const QString &apiKey);

} // namespace testing
