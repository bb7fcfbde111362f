/*
 * Provides the application's renderer registry and its default contents as two separate steps. The
 * registry starts empty, and add() appends without looking for an equal kind, so running
 * registerDefaultArtifactRenderers twice would list each default form twice.
 */
#include "halvo_pluggable_ui/core/artifact_renderer_registry.h"

namespace halvo_pluggable_ui {

const Provider<ArtifactRendererRegistry> artifactRendererRegistryProvider{
    "artifactRendererRegistryProvider", [](ProviderContainer &) { return std::make_shared<ArtifactRendererRegistry>(); }};

void registerDefaultArtifactRenderers(ArtifactRendererRegistry &registry)
{
    registry.add(std::make_shared<SitePreviewArtifactRenderer>());
    registry.add(std::make_shared<PdfArtifactRenderer>());
    registry.add(std::make_shared<MermaidArtifactRenderer>());
    registry.add(std::make_shared<MarkdownArtifactRenderer>());
    registry.add(std::make_shared<ImageArtifactRenderer>());
    registry.add(std::make_shared<WebViewArtifactRenderer>());
    registry.add(std::make_shared<AudioArtifactRenderer>());
}

} // namespace halvo_pluggable_ui
