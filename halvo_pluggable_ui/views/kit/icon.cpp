#include "halvo_pluggable_ui/views/kit/icon.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResource>
#include <QToolButton>

static void initIconResource()
{
    Q_INIT_RESOURCE(material_icons);
}

namespace halvo_pluggable_ui {
namespace {

// The icon font compiled into the program, under a family name that only it
// has: by its own name the font database could as well take a copy the
// system has installed (which may be another version, or a compressed web
// font that must be unpacked first).
QByteArray ownIconFont()
{
    initIconResource();
    const QResource resource(QStringLiteral(":/halvo/fonts/MaterialIcons-Regular.ttf"));
    if (!resource.isValid())
        return {};
    // Stored uncompressed: one copy, made by the first change below.
    QByteArray font = resource.compressionAlgorithm() == QResource::NoCompression
        ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size())
        : resource.uncompressedData();
    // The names in the font's name table, in single bytes and in UTF-16BE;
    // the new name has the same length, so nothing else in the file moves.
    static constexpr char from[] = "Material Icons";
    static constexpr char to[] = "HalvoMatIcons1";
    static_assert(sizeof(from) == sizeof(to));
    QByteArray wideFrom;
    QByteArray wideTo;
    for (std::size_t i = 0; i + 1 < sizeof(from); ++i) {
        wideFrom.append('\0').append(from[i]);
        wideTo.append('\0').append(to[i]);
    }
    font.replace(QByteArray(from), QByteArray(to));
    font.replace(wideFrom, wideTo);
    return font;
}

QString iconFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFontFromData(ownIconFont());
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
