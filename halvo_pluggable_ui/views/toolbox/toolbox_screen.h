#pragma once

#include "halvo_pluggable_ui/plugins/toolbox_plugin.h"

#include <QScrollArea>

namespace halvo_pluggable_ui {

// The tools as tiles in rows and columns (3 from 600 pixels of width, else
// 2), 12 pixels around and between them, each 1.2 times as wide as high. A
// tile opens its tool as a page over the application.
class ToolboxScreen : public QScrollArea
{
    Q_OBJECT
public:
    ToolboxScreen(QList<ToolMeta> tools, const BuildContext &context);

    static int columnsFor(int width) { return width >= 600 ? 3 : 2; }
    int columnCount() const;
    QList<QWidget *> tiles() const { return m_tiles; }
    // Opens the tool's page as a tile click does; the page.
    QWidget *openTool(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTiles();

    QList<ToolMeta> m_tools;
    ProviderContainer *m_providers;
    QWidget *m_grid = nullptr;
    QList<QWidget *> m_tiles;
};

} // namespace halvo_pluggable_ui
