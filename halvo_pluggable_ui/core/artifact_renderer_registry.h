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

class SitePreviewArtifactRenderer : public ArtifactRenderer
{
public:
    QString kind() const override { return u"site-preview"_qs; }
};

class PdfArtifactRenderer : public ArtifactRenderer
{
public:
    QString kind() const override { return u"pdf"_qs; }
};

class MermaidArtifactRenderer : public ArtifactRenderer
{
public:
    QString kind() const override { return u"mermaid"_qs; }
};

class MarkdownArtifactRenderer : public ArtifactRenderer
{
public:
    QString kind() const override { return u"markdown"_qs; }
};

class ImageArtifactRenderer : public ArtifactRenderer
{
public:
    QString kind() const override { return u"image"_qs; }
};

class WebViewArtifactRenderer : public ArtifactRenderer
{
public:
    QString kind() const override { return u"web-view"_qs; }
};

class AudioArtifactRenderer : public ArtifactRenderer
{
public:
    QString kind() const override { return u"audio"_qs; }
};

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
