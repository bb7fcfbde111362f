#include "halvo_pluggable_ui/views/kit/icon.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

static void initIconResource()
{
    Q_INIT_RESOURCE(material_icons);
}

namespace halvo_pluggable_ui {
namespace {

QString iconFamily()
{
    static const QString family = [] {
        initIconResource();
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/halvo/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

} // namespace

QFont materialIconFont(int pixelSize)
{
    QFont font(iconFamily());
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QString materialIconText(MaterialIcon icon)
{
    const char32_t cp = icon.codepoint();
    return QString::fromUcs4(&cp, 1);
}

QIcon materialQIcon(MaterialIcon icon, const QColor &color, int size)
{
    const QColor ink = color.isValid() ? color : QApplication::palette().color(QPalette::WindowText);
    QIcon result;
    for (const qreal dpr : {1.0, 2.0}) {
        QPixmap pixmap(int(size * dpr), int(size * dpr));
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(materialIconFont(size));
        painter.setPen(ink);
        painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, materialIconText(icon));
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

QToolButton *makeIconButton(const QString &objectName, MaterialIcon icon, const QString &tooltip,
                            const QColor &color, int size, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setIcon(materialQIcon(icon, color, size));
    button->setIconSize(QSize(size, size));
    return button;
}

} // namespace halvo_pluggable_ui
