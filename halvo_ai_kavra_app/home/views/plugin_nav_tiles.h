#pragma once

#include "halvo_ai_kavra_app/home/models/home_sections.h"
#include "halvo_ai_kavra_app/home/views/home_style.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QAbstractButton>
#include <QFont>
#include <QScrollArea>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace halvo_ai_kavra_app {

// The lines a tile shows of `label` at `width`: at most two, broken between
// words, a word too long for a line cut with "…" (never broken inside), the
// second line cut with "…" when text is left over.
QStringList homeTileLines(const QString &label, const QFont &font, int width);

// One tile of the home page: the item's icon on its accent colour and its
// label; the whole card opens the item's route.
class PluginTile final : public QAbstractButton
{
    Q_OBJECT
public:
    PluginTile(halvo_pluggable_ui::NavigationItem item, QWidget *parent = nullptr);
    const halvo_pluggable_ui::NavigationItem &item() const { return m_item; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    halvo_pluggable_ui::NavigationItem m_item;
};

// The home page: one tile per navigation item of every plug-in but the host,
// in titled sections, the user's pins first in "Wichtig". The pins are asked
// when the page is made and again on reloadPins(); until they arrive (and
// when asking fails) the page shows the other sections. Without `openRoute`
// a tile pushes onto the router above the page.
class PluginNavTiles final : public QScrollArea
{
    Q_OBJECT
public:
    using PinsSource = std::function<QCoro::Task<QStringList>()>;

    PluginNavTiles(QList<std::shared_ptr<halvo_pluggable_ui::UIPlugin>> plugins, QString hostId,
                   PinsSource pins, RouteOpener openRoute, QWidget *parent = nullptr);

    // The items of every plug-in but `hostId`, in registration order.
    static QList<halvo_pluggable_ui::NavigationItem>
    collectItems(const QList<std::shared_ptr<halvo_pluggable_ui::UIPlugin>> &plugins, const QString &hostId);

    const QList<HomeSection> &sections() const { return m_sections; }
    QList<PluginTile *> tiles() const;
    bool pinsArrived() const { return m_pins.has_value(); }
    // Why the last read of the pins failed, while it did.
    const std::optional<QString> &pinsFailure() const { return m_pinsFailure; }
    // How many tiles stand side by side at the present width.
    int columnCount() const;
    // Asks for the pins again (they changed); the answer asked last wins.
    void reloadPins();

signals:
    void sectionsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> loadPins();
    void rebuild();
    void layoutTiles();

    QList<halvo_pluggable_ui::NavigationItem> m_items;
    PinsSource m_pinsSource;
    halvo_pluggable_ui::LatestLoad m_pinLoads;
    std::optional<QStringList> m_pins;
    // Why the pins could not be read, while they could not.
    std::optional<QString> m_pinsFailure;
    QList<HomeSection> m_sections;
    RouteOpener m_openRoute;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QList<QList<PluginTile *>> m_sectionTiles;
    QList<QWidget *> m_grids;
    int m_columns = 0;
};

} // namespace halvo_ai_kavra_app
