#pragma once

namespace halvo_pluggable_ui {

// The loads started on any LatestLoad (the UI thread's) whose ticket is
// neither finished nor gone: an answer that came in has been shown, or
// dropped as stale, once its load is no longer counted here. A test waits
// for none before it checks that a stale answer changed nothing.
int unfinishedLoads();
// Counts anew from here: the loads started before are no longer counted,
// whenever they end. The test programs count each test's own loads, from its
// start (testing/load_count.h), so that a load one test leaves fails that
// test and no later one waits on it.
void countLoadsAnew();

} // namespace halvo_pluggable_ui
