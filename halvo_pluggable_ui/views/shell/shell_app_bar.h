#pragma once

#include "halvo_pluggable_ui/core/shell_config.h"

#include <QWidget>

namespace halvo_pluggable_ui {

class UIPlugin;

// The bar above every page, 56 pixels high: a leading control (back, home or
// menu, or none), the title (the plug-in's, else the configured one), then
// the plug-in's controls and the configured ones. Object name "shellAppBar".
class ShellAppBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 56;

    ShellAppBar(const ShellAppBarConfig &config, const UIPlugin *plugin, bool hasDrawer, bool canGoBack,
                const BuildContext &context, QWidget *parent = nullptr);

signals:
    void backRequested();
    void homeRequested();
    void drawerRequested();
};

} // namespace halvo_pluggable_ui
