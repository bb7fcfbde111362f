#include "testing/load_count.h"

#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/run_task.h"

namespace testing {

void UnfinishedLoadsPerTest::OnTestStart(const TestInfo &)
{
    halvo_pluggable_ui::countLoadsAnew();
}

void UnfinishedLoadsPerTest::OnTestEnd(const TestInfo &)
{
    // What the test's end set off (a server gone, a screen deleted) ends
    // its loads in the turns of the event loop after it.
    if (!waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }, std::chrono::seconds(10)))
        ADD_FAILURE() << halvo_pluggable_ui::unfinishedLoads()
                      << " loads this test started have not ended 10 s after it (LatestLoad tickets alive)";
}

} // namespace testing
