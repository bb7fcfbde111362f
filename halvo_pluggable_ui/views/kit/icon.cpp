#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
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

namespace {

// Draws the glyph when a size is asked for, not before: most icons are shown
// at one size and one pixel ratio, and hidden ones never. The glyph is
// `size` pixels at most, smaller where less room is asked for, centred.
class MaterialIconEngine final : public QIconEngine
{
public:
    MaterialIconEngine(MaterialIcon icon, QColor color, int size, bool fixedInk = false)
        : m_icon(icon)
        , m_color(std::move(color))
        , m_size(size)
        , m_fixedInk(fixedInk)
    {
        if (!m_fixedInk)
            engines().insert(this);
    }
    ~MaterialIconEngine() override { engines().remove(this); }

    // Every engine alive, so that a change of theme reaches their inks.
    static QSet<MaterialIconEngine *> &engines()
    {
        static QSet<MaterialIconEngine *> all;
        return all;
    }
    void recolor(const std::function<std::optional<QColor>(const QColor &)> &recolor)
    {
        if (!m_color.isValid())
            return;
        if (const std::optional<QColor> next = recolor(m_color)) {
            m_color = *next;
            m_pixmaps.clear();
        }
    }

    QIconEngine *clone() const override { return new MaterialIconEngine(m_icon, m_color, m_size, m_fixedInk); }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return size.boundedTo(QSize(m_size, m_size));
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const int side = std::min({rect.width(), rect.height(), m_size});
        if (side <= 0)
            return;
        QRect glyph(0, 0, side, side);
        glyph.moveCenter(rect.center());
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(materialIconFont(side));
        painter->setPen(inkFor(mode));
        painter->drawText(glyph, Qt::AlignCenter, materialIconText(m_icon));
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const QString key = u"%1:%2x%3:%4:%5"_qs.arg(int(mode)).arg(size.width()).arg(size.height()).arg(scale).arg(
            int(state));
        if (const auto cached = m_pixmaps.constFind(key); cached != m_pixmaps.constEnd())
            return *cached;
        // `size` is in device pixels; the glyph is drawn at the logical size.
        QPixmap pixmap(size);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(), (QSizeF(size) / scale).toSize()), mode, state);
        }
        m_pixmaps.insert(key, pixmap);
        return pixmap;
    }

private:
    QColor inkFor(QIcon::Mode mode) const
    {
        QColor ink = m_color.isValid() ? m_color : QApplication::palette().color(QPalette::WindowText);
        if (mode == QIcon::Disabled)
            ink.setAlphaF(ink.alphaF() * 0.38f);
        return ink;
    }

    MaterialIcon m_icon;
    QColor m_color;
    int m_size;
    bool m_fixedInk;
    QHash<QString, QPixmap> m_pixmaps;
};

} // namespace

void recolorMaterialIcons(const std::function<std::optional<QColor>(const QColor &)> &recolor)
{
    for (MaterialIconEngine *engine : MaterialIconEngine::engines())
        engine->recolor(recolor);
}

QIcon materialQIcon(MaterialIcon icon, const QColor &color, int size)
{
    return QIcon(new MaterialIconEngine(icon, color, size));
}

QIcon materialQIconInFixedInk(MaterialIcon icon, const QColor &color, int size)
{
    return QIcon(new MaterialIconEngine(icon, color, size, true));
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
    button->setProperty(kFocusRingRadius, 20.0);
    const QString fill = filled ? cssColor(s.primary) : u"transparent"_qs;
    const QString border = filled ? u"none"_qs : u"1px solid "_qs + cssColor(s.outline);
    QColor hover = ink;
    hover.setAlphaF(0.08f);
    // The sheet is the button's own, so its selectors need no name: a button
    // without one (or renamed later) keeps its look.
    button->setStyleSheet(u"QPushButton { background-color: %1; color: %2; border: %3; border-radius: 20px;"
                          " padding: 0 24px 0 16px; min-height: 40px; }"
                          " QPushButton:hover { background-color: %4; }"_qs.arg(
                              fill, cssColor(ink), border,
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

QLineEdit *makeFilterField(const QString &objectName, const QString &hint, MaterialIcon icon, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setClearButtonEnabled(true);
    field->addAction(materialQIcon(icon, shellScheme().onSurfaceVariant, 18), QLineEdit::LeadingPosition);
    // A filter is typed into as a form's field is, however wide its bar.
    field->setMaximumWidth(kReadableWidth);
    markAsSearchField(field);
    return field;
}

} // namespace halvo_pluggable_ui
