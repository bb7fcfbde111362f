#pragma once

#include "halvo_pluggable_ui/artefacts/nav_snapshot.h"
#include "halvo_pluggable_ui/core/provider_container.h"

#include <qcoro/qcorotask.h>

namespace halvo_pluggable_ui {

// Where the navigation snapshot comes from (the program's asset, a service).
class HalvoNavSource
{
public:
    virtual ~HalvoNavSource() = default;
    virtual QCoro::Task<NavSnapshot> load() = 0;
};

// Has no default: reading it without an override throws UnimplementedError.
extern const Provider<HalvoNavSource> halvoNavSourceProvider;

} // namespace halvo_pluggable_ui
