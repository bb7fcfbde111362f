#pragma once

namespace halvo_pluggable_ui {

// The loads started on any LatestLoad (the UI thread's) whose ticket is
// neither finished nor gone: an answer that came in has been shown, or
// dropped as stale, once its load is no longer counted here. A test waits
// for none before it checks that a stale answer changed nothing.
int unfinishedLoads();

} // namespace halvo_pluggable_ui
