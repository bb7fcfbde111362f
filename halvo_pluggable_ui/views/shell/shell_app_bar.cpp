/*
 * Builds the strip above a page in one pass of the constructor: a leading button, the title with
 * or without a logo, then the controls. The clicks of the leading button only come out as signals;
 * the owner decides where they lead. Nothing here updates a bar once built, so a change of
 * plug-in, drawer or back state needs a new bar, as does a change of colours, which are read while
 * building.
 */
#include "halvo_pluggable_ui/views/shell/shell_app_bar.h"

#include "halvo_pluggable_ui/plugins/ui_plugin.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace halvo_pluggable_ui {

namespace {

// The button shows no text, so the tooltip doubles as its name for screen readers.
QToolButton *iconButton(const QString &name, MaterialIcon icon, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(materialQIcon(icon, shellScheme().onSurface));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(40, 40);
    styleShellIconButton(button);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

// The logo as a button of its own: the logo widget fills it and lets the
// clicks through.
QToolButton *logoButton(QWidget *logo, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(u"appBarHome"_qs);
    button->setToolTip(u"Home"_qs);
    button->setAccessibleName(u"Home"_qs);
    button->setFixedSize(48, 48);
    styleShellIconButton(button);
    auto *layout = new QHBoxLayout(button);
    // The 48 pixel button less 6 on each side leaves the logo 36 by 36.
    layout->setContentsMargins(6, 6, 6, 6);
    logo->setParent(button);
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(logo, 0, Qt::AlignCenter);
    return button;
}

} // namespace

ShellAppBar::ShellAppBar(const ShellAppBarConfig &config, const UIPlugin *plugin, bool hasDrawer, bool canGoBack,
                         const BuildContext &context, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"shellAppBar"_qs);
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    const BuildContext here = context.withParent(this);
    const auto makeLogo = [&]() -> QWidget * { return config.logo ? config.logo(here) : nullptr; };

    // One leading control at most: back wins over the menu, the menu over the logo. With canGoBack
    // and a drawer both true, only the arrow shows.
    QWidget *leading = nullptr;
    if (canGoBack) {
        auto *back = iconButton(u"appBarBack"_qs, MaterialIcon("arrow_back"), u"Zurück"_qs, this);
        connect(back, &QToolButton::clicked, this, &ShellAppBar::backRequested);
        leading = back;
    } else if (config.useDrawerMenu && hasDrawer) {
        auto *menu = iconButton(u"appBarMenu"_qs, MaterialIcon("menu"), u"Menu"_qs, this);
        connect(menu, &QToolButton::clicked, this, &ShellAppBar::drawerRequested);
        leading = menu;
    } else if (QWidget *logo = makeLogo()) {
        auto *home = logoButton(logo, this);
        connect(home, &QToolButton::clicked, this, &ShellAppBar::homeRequested);
        leading = home;
    }
    if (leading)
        row->addWidget(leading);
    else
        row->addSpacing(8);

    QFont titleFont = font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::Medium);
    auto *title = new QLabel(plugin ? plugin->appBarTitle() : config.title, this);
    title->setObjectName(u"appBarTitle"_qs);
    title->setFont(titleFont);
    title->setTextFormat(Qt::PlainText);
    // The label's text width is ignored, so a long title is cut off rather than widening the bar;
    // the stretch of 1 below gives it the room left and pushes the controls to the far end.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setMinimumWidth(0);
    // True exactly when the menu button took the leading place, so the logo builder runs at most
    // once per bar.
    const bool logoInTitle = config.useDrawerMenu && hasDrawer && !canGoBack;
    QWidget *titleLogo = logoInTitle ? makeLogo() : nullptr;
    if (titleLogo) {
        titleLogo->setParent(this);
        titleLogo->setMaximumHeight(32);
        row->addWidget(titleLogo);
        row->addSpacing(12);
    } else {
        row->addSpacing(8);
    }
    row->addWidget(title, 1);

    // The plug-in's controls come first, then the configured actions, which keep their own
    // language.
    QList<QWidget *> controls;
    if (plugin) {
        controls = plugin->appBarActions(here);
        // A plug-in's controls speak as its page does.
        if (const auto language = plugin->pageLanguage()) {
            for (QWidget *control : std::as_const(controls)) {
                if (control)
                    setPageLanguage(control, *language);
            }
        }
    }
    for (const ShellWidgetBuilder &action : config.actions) {
        if (action)
            controls.append(action(here));
    }
    // Null entries, from the plug-in or a builder, are skipped.
    for (QWidget *control : controls) {
        if (!control)
            continue;
        // The bar takes the control over, so it is destroyed with the bar.
        control->setParent(this);
        row->addWidget(control);
    }
}

} // namespace halvo_pluggable_ui
