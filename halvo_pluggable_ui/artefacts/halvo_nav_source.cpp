#include "halvo_pluggable_ui/artefacts/halvo_nav_source.h"

namespace halvo_pluggable_ui {

const Provider<HalvoNavSource> halvoNavSourceProvider{
    "halvoNavSourceProvider", [](ProviderContainer &) -> std::shared_ptr<HalvoNavSource> {
        throw UnimplementedError(
            "halvoNavSourceProvider must be overridden in the application's provider scope, typically with a "
            "remote navigation source that falls back to the program's asset \"assets/nav/snapshot.json\".");
    }};

} // namespace halvo_pluggable_ui
