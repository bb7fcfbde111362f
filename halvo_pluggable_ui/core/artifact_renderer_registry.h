#pragma once

#include "halvo_pluggable_ui/core/provider_container.h"

#include <QList>
#include <QString>

#include <memory>

namespace halvo_pluggable_ui {

// One form in which an artifact of the fleet can be previewed. The preview
// screens choose their rendering on their own; the registry only records
// which forms the application offers.
class ArtifactRenderer
{
public:
    virtual ~ArtifactRenderer() = default;
    // A short name of the form ("pdf", "markdown", ...).
    virtual QString kind() const = 0;
};

// The default renderers carry nothing but the form they stand for.
class NamedArtifactRenderer : public ArtifactRenderer
{
public:
    explicit NamedArtifactRenderer(QString kind) : m_kind(std::move(kind)) { }
    QString kind() const override { return m_kind; }

private:
    QString m_kind;
};

struct SitePreviewArtifactRenderer : NamedArtifactRenderer { SitePreviewArtifactRenderer() : NamedArtifactRenderer(u"site-preview"_qs) { } };
struct PdfArtifactRenderer : NamedArtifactRenderer { PdfArtifactRenderer() : NamedArtifactRenderer(u"pdf"_qs) { } };
struct MermaidArtifactRenderer : NamedArtifactRenderer { MermaidArtifactRenderer() : NamedArtifactRenderer(u"mermaid"_qs) { } };
struct MarkdownArtifactRenderer : NamedArtifactRenderer { MarkdownArtifactRenderer() : NamedArtifactRenderer(u"markdown"_qs) { } };
struct ImageArtifactRenderer : NamedArtifactRenderer { ImageArtifactRenderer() : NamedArtifactRenderer(u"image"_qs) { } };
struct WebViewArtifactRenderer : NamedArtifactRenderer { WebViewArtifactRenderer() : NamedArtifactRenderer(u"web-view"_qs) { } };
struct AudioArtifactRenderer : NamedArtifactRenderer { AudioArtifactRenderer() : NamedArtifactRenderer(u"audio"_qs) { } };

// The application's renderers, in the order they were added.
class ArtifactRendererRegistry
{
public:
    void add(std::shared_ptr<ArtifactRenderer> renderer) { m_renderers.append(std::move(renderer)); }
    QList<std::shared_ptr<ArtifactRenderer>> renderers() const { return m_renderers; }

private:
    QList<std::shared_ptr<ArtifactRenderer>> m_renderers;
};

// One empty registry for the whole application, made on first read.
extern const Provider<ArtifactRendererRegistry> artifactRendererRegistryProvider;

// Appends the seven default renderers, new objects each time, behind what the
// registry already holds: site preview, PDF, mermaid, markdown, image, web
// view, audio. Start-up calls it once.
void registerDefaultArtifactRenderers(ArtifactRendererRegistry &registry);

} // namespace halvo_pluggable_ui
