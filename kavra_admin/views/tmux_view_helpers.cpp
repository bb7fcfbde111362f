#include "kavra_admin/views/tmux_view_helpers.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QPushButton>
#include <QToolButton>

namespace kavra_admin {

QToolButton *makeTmuxIconButton(const QString &name, halvo_pluggable_ui::MaterialIcon icon, const QString &tooltip,
                                const QColor &color, int iconSize, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setIcon(halvo_pluggable_ui::materialQIcon(icon, color, iconSize));
    button->setIconSize({iconSize, iconSize});
    return button;
}

QPushButton *makeTmuxFilledButton(const QString &name, halvo_pluggable_ui::MaterialIcon icon, const QString &text,
                                  QWidget *parent)
{
    const halvo_pluggable_ui::ColorScheme &scheme = halvo_pluggable_ui::bubbleScheme();
    auto *button = new QPushButton(halvo_pluggable_ui::materialQIcon(icon, scheme.onPrimary, 18), text, parent);
    button->setObjectName(name);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, scheme.primary);
    palette.setColor(QPalette::ButtonText, scheme.onPrimary);
    button->setPalette(palette);
    return button;
}

QCoro::Task<std::optional<halvo_log::CaughtError>> typeIntoPane(std::shared_ptr<const KavraApiClient> client,
                                                                QString machine, QString text, QString target,
                                                                bool enter)
{
    try {
        co_await client->sendCommand(machine, text, target, enter);
    } catch (...) {
        co_return halvo_log::CaughtError::current();
    }
    co_return std::nullopt;
}

} // namespace kavra_admin
