#include "halvo_pluggable_ui/plugins/toolbox_plugin.h"

#include "halvo_pluggable_ui/views/toolbox/swiss_qr_scanner_tool.h"
#include "halvo_pluggable_ui/views/toolbox/timestamp_converter_tool.h"
#include "halvo_pluggable_ui/views/toolbox/toolbox_screen.h"
#include "halvo_pluggable_ui/core/page_ways.h"

// How a user reaches the pages pushed here.
HALVO_PAGE_WAY({"timestampConverterTool", "toolbox", "toolTile_timestamp-converter"});
HALVO_PAGE_WAY({"swissQrScannerTool", "toolbox", "toolTile_swiss-qr-scanner"});

namespace halvo_pluggable_ui {

QList<ToolMeta> ToolRegistry::tools(const ToolServices &services)
{
    return {
        ToolMeta{u"timestamp-converter"_qs, u"Timestamp converter"_qs, MaterialIcon("schedule"),
                 u"Epoch ↔ ISO 8601 ↔ local time"_qs,
                 [services](const BuildContext &context) -> QWidget * {
                     return new TimestampConverterTool(services, context.parent);
                 }},
        ToolMeta{u"swiss-qr-scanner"_qs, u"Swiss QR-Rechnung"_qs, MaterialIcon("qr_code_scanner"),
                 u"CH-QR-Rechnung scannen + Daten anzeigen"_qs,
                 [services](const BuildContext &context) { return buildSwissQrScannerTool(services, context.parent); }},
    };
}

QWidget *buildSwissQrScannerTool(const ToolServices &services, QWidget *parent)
{
    return new SwissQrScannerTool(services, parent);
}

ToolboxPlugin::ToolboxPlugin(QString group, ToolServices services)
    : m_group(std::move(group))
    , m_services(std::move(services))
{
}

QList<NavigationItem> ToolboxPlugin::navigationItems() const
{
    // The icon font has the filled style only; the outlined one shows it too.
    return {NavigationItem{u"toolbox"_qs, u"Toolbox"_qs, MaterialIcon("handyman"), MaterialIcon("handyman"),
                           u"/toolbox"_qs, false, {}, std::nullopt, m_group}};
}

QWidget *ToolboxPlugin::build(const BuildContext &context) const
{
    return new ToolboxScreen(ToolRegistry::tools(m_services), context);
}

SwissQrScannerPlugin::SwissQrScannerPlugin(QString group, ToolServices services)
    : m_group(std::move(group))
    , m_services(std::move(services))
{
}

QList<NavigationItem> SwissQrScannerPlugin::navigationItems() const
{
    return {NavigationItem{u"swiss-qr-scanner"_qs, u"QR-Rechnung"_qs, MaterialIcon("qr_code_scanner"),
                           MaterialIcon("qr_code_scanner"), u"/swiss-qr-scanner"_qs, false, {}, std::nullopt, m_group}};
}

QWidget *SwissQrScannerPlugin::build(const BuildContext &context) const
{
    return buildSwissQrScannerTool(m_services, context.parent);
}

} // namespace halvo_pluggable_ui
