#include "halvo_pluggable_ui/views/kit/icon.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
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

namespace {

QPushButton *pillButton(const QString &objectName, MaterialIcon icon, const QString &text, bool filled,
                        QWidget *parent)
{
    const ColorScheme &s = shellScheme();
    const QColor ink = filled ? s.onPrimary : s.primary;
    auto *button = new QPushButton(materialQIcon(icon, ink, 18), text, parent);
    button->setObjectName(objectName);
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    const QString fill = filled ? cssColor(s.primary) : u"transparent"_qs;
    const QString border = filled ? u"none"_qs : u"1px solid "_qs + cssColor(s.outline);
    QColor hover = ink;
    hover.setAlphaF(0.08f);
    button->setStyleSheet(u"QPushButton#%1 { background-color: %2; color: %3; border: %4; border-radius: 20px;"
                          " padding: 0 24px 0 16px; min-height: 40px; }"
                          " QPushButton#%1:hover { background-color: %5; }"_qs.arg(
                              objectName, fill, cssColor(ink), border,
                              filled ? cssColor(s.primary.lighter(115)) : cssColor(hover)));
    return button;
}

} // namespace

QPushButton *makeFilledButton(const QString &objectName, MaterialIcon icon, const QString &text, QWidget *parent)
{
    return pillButton(objectName, icon, text, true, parent);
}

QPushButton *makeOutlinedButton(const QString &objectName, MaterialIcon icon, const QString &text, QWidget *parent)
{
    return pillButton(objectName, icon, text, false, parent);
}

} // namespace halvo_pluggable_ui
