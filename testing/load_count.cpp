#include "testing/load_count.h"

#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/run_task.h"

#include <QStringList>

namespace testing {

void UnfinishedLoadsPerTest::OnTestStart(const TestInfo &)
{
    halvo_pluggable_ui::countLoadsAnew();
}

namespace {

// Tests known to leave a load behind, being mended: each fails once it
// leaves none, so that its entry goes.
const QStringList &testsKnownToLeaveALoad()
{
    static const QStringList known{};
    return known;
}

} // namespace

void UnfinishedLoadsPerTest::OnTestEnd(const TestInfo &test)
{
    const QString name = QString::fromUtf8(test.test_suite_name()) + u'.' + QString::fromUtf8(test.name());
    const bool known = testsKnownToLeaveALoad().contains(name);
    // What the test's end set off (a server gone, a screen deleted) ends
    // its loads in the turns of the event loop after it.
    const bool ended = waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }, std::chrono::seconds(10));
    if (!ended && !known)
        ADD_FAILURE() << halvo_pluggable_ui::unfinishedLoads()
                      << " loads this test started have not ended 10 s after it (LatestLoad tickets alive)";
    if (ended && known)
        ADD_FAILURE() << "this test no longer leaves a load: take it off testsKnownToLeaveALoad";
}

} // namespace testing
