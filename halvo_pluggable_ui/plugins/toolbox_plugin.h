#pragma once

#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace halvo_base {
class Clock;
}

namespace platform {
class Clipboard;
class QrScannerFactory;
} // namespace platform

namespace halvo_pluggable_ui {

class SwissQrDecoderClient;

// What the tools use, made once at start-up and handed down.
struct ToolServices
{
    std::shared_ptr<platform::Clipboard> clipboard;
    std::shared_ptr<platform::QrScannerFactory> qrScanners;
    std::shared_ptr<SwissQrDecoderClient> swissQrDecoder;
    // The system clock when not given.
    const halvo_base::Clock *clock = nullptr;
};

// One tool of the toolbox: its tile and the page it opens.
struct ToolMeta
{
    QString id;
    QString title;
    MaterialIcon icon;
    QString description;
    // A new page for the tool, owned by the caller.
    std::function<QWidget *(const BuildContext &)> builder;
};

namespace ToolRegistry {
// The tools in the order of their tiles.
QList<ToolMeta> tools(const ToolServices &services);
} // namespace ToolRegistry

// The QR-bill scanner page, for the toolbox and for screens of their own.
QWidget *buildSwissQrScannerTool(const ToolServices &services, QWidget *parent = nullptr);

// Small self-contained tools behind one navigation entry: the toolbox
// screen shows them as tiles, a tile opens its tool as a page over it.
class ToolboxPlugin final : public UIPlugin
{
public:
    ToolboxPlugin(QString group, ToolServices services);

    QString id() const override { return QStringLiteral("toolbox"); }
    QString displayName() const override { return QStringLiteral("Toolbox"); }
    QList<NavigationItem> navigationItems() const override;
    QWidget *build(const BuildContext &context) const override;

private:
    QString m_group;
    ToolServices m_services;
};

// The QR-bill scanner under a navigation entry of its own: the same page the
// toolbox opens.
class SwissQrScannerPlugin final : public UIPlugin
{
public:
    SwissQrScannerPlugin(QString group, ToolServices services);

    QString id() const override { return QStringLiteral("swiss-qr-scanner"); }
    QString displayName() const override { return QStringLiteral("QR-Rechnung"); }
    QList<NavigationItem> navigationItems() const override;
    QWidget *build(const BuildContext &context) const override;
    // The tool's page brings its bar (title and the rescan button).
    bool showsAppBar() const override { return false; }

private:
    QString m_group;
    ToolServices m_services;
};

} // namespace halvo_pluggable_ui
