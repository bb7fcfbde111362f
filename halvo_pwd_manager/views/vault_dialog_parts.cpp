#include "halvo_pwd_manager/views/vault_dialog_parts.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo_pwd_manager {

QVBoxLayout *vaultDialogColumn(QDialog *dialog)
{
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    return layout;
}

QLabel *vaultDialogTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    QFont font = title->font();
    font.setPixelSize(22);
    title->setFont(font);
    return title;
}

QPushButton *vaultTextButton(const QString &objectName, const QString &text, QWidget *parent)
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setMinimumHeight(40);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QPushButton { color: %1; padding: 0 16px; border: none; }"
                          "QPushButton:disabled { color: %2; }"_qs.arg(halvo_pluggable_ui::cssColor(scheme.primary),
                                                                     halvo_pluggable_ui::cssColor(scheme.outline)));
    return button;
}

} // namespace halvo_pwd_manager
