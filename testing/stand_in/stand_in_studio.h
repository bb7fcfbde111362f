#pragma once

#include <QString>

namespace testing {

class FakeStrategyService;

// The strategy studio's records of the six tenants: entities in every
// layer, relationships, feedback units, operator activity, the artifact
// dashboard and an edit form per type; served with the operator key.
void seedStandInStudio(FakeStrategyService &store, const QString &apiKey);

} // namespace testing
