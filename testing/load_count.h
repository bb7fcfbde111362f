#pragma once

#include <gtest/gtest.h>

namespace testing {

// Each test's own loads (halvo_pluggable_ui::unfinishedLoads): counted anew
// as the test starts, and once it ended (its fixture gone) every load it
// started has ended within a bound, or the test fails naming how many were
// left. Installed by the test programs' mains.
class UnfinishedLoadsPerTest final : public EmptyTestEventListener
{
public:
    void OnTestStart(const TestInfo &test) override;
    void OnTestEnd(const TestInfo &test) override;
};

} // namespace testing
