#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QHash>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QPainter>
#include <QPlainTextEdit>
#include <QAbstractScrollArea>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QTextEdit>
#include <QToolTip>

#include <functional>
#include <optional>
#include <QStyleFactory>
#include <QStyleHints>
#include <QStyleOption>
#include <QTabBar>

namespace halvo_pluggable_ui {

namespace {
constexpr char kScrollBarsOverContent[] = "halvoScrollBarsOverContent";
}

namespace {

// Fusion with the kit's outlines: input frames in the scheme's outline role
// (Fusion darkens the window colour, which vanishes on a dark surface) and
// a focus ring in the primary colour on every control that has the keyboard
// focus, frameless tool buttons included. Labels are plain text unless they
// ask for rich text (see plain_label.h).
//
// Buttons: the focus ring goes round the whole button, whatever draws it
// (Fusion, a sheet of its own, flat), in two tones so that it shows on a
// fill of the focus colour as well, and whether the focus came by a key or
// not. Return on a focused button presses it, as Space does.
// Room inside a single-line field's frame beside its text, each side.
constexpr int kFieldPadding = 3;

class KitStyle final : public QProxyStyle
{
public:
    KitStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }

    // Every widget passes here before it is first shown (style sheets hand
    // it on to the application's style). A label left at Qt::AutoText would
    // render whatever looks like markup, images and links included; it is
    // made plain. Tooltips keep Qt's own choice: their text goes through
    // `plainToolTip` where it comes from outside.
    //
    // A tooltip takes the style sheet of the widget it belongs to, so a
    // caption's dimmed "color: …" would draw its text on the tooltip's dark
    // ground; it keeps the theme's tooltip colours whatever the widget says.
    //
    // A dialog gets a frame of its own: where the window manager draws none
    // (or there is none), a dialog on the page's colour would read as loose
    // text over the page.
    void polish(QWidget *widget) override
    {
        QProxyStyle::polish(widget);
        auto *label = qobject_cast<QLabel *>(widget);
        if (label && label->textFormat() == Qt::AutoText && !label->inherits("QTipLabel"))
            label->setTextFormat(Qt::PlainText);
        if (qobject_cast<QDialog *>(widget) || widget->inherits("QTipLabel") || opensOnReturn(widget)
            || qobject_cast<QTabBar *>(widget))
            widget->installEventFilter(this);
        if (auto *button = qobject_cast<QPushButton *>(widget); button && needsDisabledLook(button->styleSheet())) {
            // Not while the sheet is being applied: setting it again re-enters.
            QMetaObject::invokeMethod(button, [button] { addDisabledLook(button); }, Qt::QueuedConnection);
        }
    }
    using QProxyStyle::polish;

    void unpolish(QWidget *widget) override
    {
        if (qobject_cast<QDialog *>(widget) || widget->inherits("QTipLabel") || opensOnReturn(widget)
            || qobject_cast<QTabBar *>(widget))
            widget->removeEventFilter(this);
        QProxyStyle::unpolish(widget);
    }
    using QProxyStyle::unpolish;

    // A framed single-line field keeps room between its frame and its text
    // at every scale: Fusion leaves its frame's width and the field a margin
    // of two pixels, which puts the first glyph and the caret against the
    // focus frame. A field without a frame (a drop-down's, a spin box's)
    // keeps its place.
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override
    {
        QRect rect = QProxyStyle::subElementRect(element, option, widget);
        if (element == SE_LineEditContents) {
            if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option); frame && frame->lineWidth > 0)
                rect.adjust(kFieldPadding, 0, -kFieldPadding, 0);
        }
        return rect;
    }

    // A spin box's field keeps the same room before its text as a framed
    // field (Fusion puts it a pixel nearer its frame).
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override
    {
        QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
        if (control == CC_SpinBox && part == SC_SpinBoxEditField) {
            const int start = option->rect.left() + pixelMetric(PM_DefaultFrameWidth, option, widget) + kFieldPadding;
            rect.setLeft(std::max(rect.left(), start));
        }
        return rect;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::StyleChange || event->type() == QEvent::Show) && watched->inherits("QTipLabel")) {
            keepTooltipColours(static_cast<QWidget *>(watched));
            return false;
        }
        if (event->type() == QEvent::Show && qobject_cast<QDialog *>(watched)
            && static_cast<QWidget *>(watched)->isWindow()) {
            // Qt gives a window that wraps its text at most two thirds of its
            // screen's height at first; a dialog takes what its lines need,
            // within its screen's room.
            fitWindowHeightSoon(static_cast<QWidget *>(watched));
        }
        if (event->type() == QEvent::KeyPress && opensOnReturn(qobject_cast<QWidget *>(watched))) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            auto *button = static_cast<QAbstractButton *>(watched);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier
                && button->isEnabled() && !handlesReturnItself(button)) {
                // A held key presses once.
                if (!key->isAutoRepeat())
                    button->click();
                return true;
            }
            return QProxyStyle::eventFilter(watched, event);
        }
        if (event->type() == QEvent::Paint && pressesOnReturn(qobject_cast<QWidget *>(watched))
            && static_cast<QWidget *>(watched)->hasFocus()) {
            // Painted over what the button draws, whoever draws it (Fusion,
            // a sheet of its own): the button paints first.
            auto *button = static_cast<QWidget *>(watched);
            static_cast<QObject *>(button)->event(event);
            QPainter painter(button);
            paintFocusRing(&painter, button);
            return true;
        }
        if (event->type() == QEvent::Paint && qobject_cast<QTabBar *>(watched)) {
            // Over what the bar draws, whoever draws its tabs (Fusion, a
            // sheet with rules of its own for them).
            auto *bar = static_cast<QTabBar *>(watched);
            static_cast<QObject *>(bar)->event(event);
            paintTabFocusRing(bar);
            return true;
        }
        if (event->type() == QEvent::Paint && qobject_cast<QDialog *>(watched)) {
            auto *dialog = static_cast<QWidget *>(watched);
            if (dialog->isWindow() && !(dialog->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)))
                paintDialogFrame(dialog);
        }
        return QProxyStyle::eventFilter(watched, event);
    }

    // Qt hands a tooltip the style sheets of its widget's chain by giving it
    // an empty sheet of its own; its own sheet outranks theirs.
    static void keepTooltipColours(QWidget *tip)
    {
        if (tip->styleSheet().isEmpty())
            return;
        const QPalette colours = QToolTip::palette();
        const QString own = u"QToolTip { color: %1; background-color: %2; }"_qs.arg(
            colours.color(QPalette::ToolTipText).name(QColor::HexArgb),
            colours.color(QPalette::ToolTipBase).name(QColor::HexArgb));
        if (tip->styleSheet() != own)
            tip->setStyleSheet(own);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        const bool textArea = element == PE_Frame
                              && (qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget));
        if (element == PE_FrameLineEdit || textArea) {
            const bool focused = option->state & State_HasFocus;
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const qreal width = focused ? 2.0 : 1.0;
            painter->setPen(QPen(option->palette.color(focused ? QPalette::Highlight : QPalette::Dark), width));
            painter->setBrush(Qt::NoBrush);
            const qreal inset = width / 2;
            painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset), 2, 2);
            painter->restore();
            return;
        }
        if (element == PE_FrameFocusRect && pressesOnReturn(widget))
            return; // the ring round the whole button stands for it (eventFilter)
        if (element == PE_FrameFocusRect && qobject_cast<const QTabBar *>(widget))
            return; // the ring round the whole tab stands for it (eventFilter)
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    // The tab that has the keyboard's focus (a bar's focus is on its current
    // tab) shows the kit's ring round itself, clear of its label, where
    // Fusion shows a faint fill. Where it drew the ring, the bar says
    // (`kFocusRingDrawnAt`; an empty rectangle where it drew none).
    static void paintTabFocusRing(QTabBar *bar)
    {
        QRect ring;
        if (bar->hasFocus() && bar->currentIndex() >= 0) {
            ring = bar->tabRect(bar->currentIndex()).adjusted(2, 2, -2, -2);
            QPainter painter(bar);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QGuiApplication::palette().color(QPalette::Highlight), 2));
            painter.drawRoundedRect(QRectF(ring), 6, 6);
        }
        if (bar->property(kFocusRingDrawnAt).toRect() != ring)
            bar->setProperty(kFocusRingDrawnAt, ring);
    }

private:
    // Every button but a check box or a radio button (which Space toggles,
    // and Return leaves to the dialog's default button): a push or tool
    // button, and a card drawn as a button (a Home tile, a tenant's tile).
    static bool opensOnReturn(const QWidget *widget)
    {
        return qobject_cast<const QAbstractButton *>(widget) && !qobject_cast<const QCheckBox *>(widget)
               && !qobject_cast<const QRadioButton *>(widget);
    }

    // The buttons the kit's style draws the focus ring round: cards draw
    // their own.
    static bool pressesOnReturn(const QWidget *widget)
    {
        return qobject_cast<const QPushButton *>(widget) || qobject_cast<const QToolButton *>(widget);
    }

    // Qt presses an auto-default push button on Return itself (in a dialog
    // it is the default while it has the focus); a tool button with a menu
    // opens it on its own keys.
    static bool handlesReturnItself(const QAbstractButton *button)
    {
        if (const auto *push = qobject_cast<const QPushButton *>(button))
            return push->autoDefault() || push->menu();
        const auto *tool = qobject_cast<const QToolButton *>(button);
        return tool && tool->menu();
    }

    // A button's own sheet that gives it a fill or a colour of text keeps
    // them while the button is disabled, unless it says otherwise: a
    // disabled "Add" would look as if it could be pressed. Such a sheet gets
    // the theme's muted colours for ":disabled", as Fusion's buttons have.
    static bool needsDisabledLook(const QString &sheet)
    {
        return !sheet.isEmpty() && !sheet.contains(u":disabled"_qs, Qt::CaseInsensitive)
               && (givesFill(sheet) || sheet.contains(textColour()));
    }

    static const QRegularExpression &textColour()
    {
        static const QRegularExpression pattern(uR"((?:^|[;{\s])color\s*:)"_qs);
        return pattern;
    }

    static bool givesFill(const QString &sheet)
    {
        static const QRegularExpression fill(uR"(background(?:-color)?\s*:\s*([^;}]+))"_qs);
        for (auto it = fill.globalMatch(sheet); it.hasNext();) {
            const QString value = it.next().captured(1).trimmed();
            if (value.compare(u"transparent"_qs, Qt::CaseInsensitive) != 0
                && value.compare(u"none"_qs, Qt::CaseInsensitive) != 0)
                return true;
        }
        return false;
    }

    static void addDisabledLook(QPushButton *button)
    {
        const QString sheet = button->styleSheet();
        if (!needsDisabledLook(sheet))
            return;
        const QPalette palette = QGuiApplication::palette();
        const QString muted = palette.color(QPalette::Disabled, QPalette::Button).name(QColor::HexArgb);
        // Named, so that it outranks a rule of the sheet that names the button.
        const QString selector = button->objectName().isEmpty()
                                     ? u"QPushButton:disabled"_qs
                                     : u"QPushButton#%1:disabled"_qs.arg(button->objectName());
        button->setStyleSheet(sheet + u" %1 { color: %2; border-color: %3;%4 }"_qs.arg(
                                          selector,
                                          palette.color(QPalette::Disabled, QPalette::ButtonText).name(QColor::HexArgb),
                                          muted,
                                          givesFill(sheet) ? u" background-color: %1;"_qs.arg(muted) : QString()));
    }

    // A scroll area marked by `setScrollBarsOverContent` gets Fusion's thin
    // bars that show while it scrolls and lie over its content's edge.
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override
    {
        if (hint == SH_ScrollBar_Transient) {
            for (const QWidget *w = widget; w; w = w->parentWidget()) {
                if (w->property(kScrollBarsOverContent).toBool())
                    return 1;
                if (qobject_cast<const QAbstractScrollArea *>(w))
                    break;
            }
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    // Round the whole button: an outer ring in the focus colour and an
    // inner one in the window's colour, one of which stands out on any
    // fill. A pill keeps its shape (`kFocusRingRadius`, set by the kit's
    // pill buttons).
    static void paintFocusRing(QPainter *painter, const QWidget *button)
    {
        const QRectF outer = QRectF(button->rect()).adjusted(1, 1, -1, -1);
        qreal radius = 6;
        if (button->property(kFocusRingRadius).isValid())
            radius = std::min(button->property(kFocusRingRadius).toReal(), outer.height() / 2);
        const qreal inner = std::max<qreal>(radius - 2, 0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        // The application's colours: a button's own sheet may have made its
        // palette's window colour its fill.
        const QPalette palette = QGuiApplication::palette();
        painter->setPen(QPen(palette.color(QPalette::Highlight), 2));
        painter->drawRoundedRect(outer, radius, radius);
        painter->setPen(QPen(palette.color(QPalette::Window), 2));
        painter->drawRoundedRect(outer.adjusted(2, 2, -2, -2), inner, inner);
        painter->restore();
    }
};

} // namespace

void setScrollBarsOverContent(QAbstractScrollArea *area)
{
    area->setProperty(kScrollBarsOverContent, true);
    // Asked again as the area lays out its bars.
    area->style()->unpolish(area);
    area->style()->polish(area);
}

void paintDialogFrame(QWidget *dialog)
{
    // Painted before the dialog's own content, which lies inside the frame.
    QPainter painter(dialog);
    painter.setPen(QPen(dialog->palette().color(QPalette::Dark), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(dialog->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

QPalette paletteFor(const ColorScheme &s)
{
    QPalette p;
    p.setColor(QPalette::Window, s.surface);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, s.surfaceContainerLowest);
    p.setColor(QPalette::AlternateBase, s.surfaceContainerLow);
    p.setColor(QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(QPalette::ToolTipText, s.inverseOnSurface);
    p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::Button, s.surfaceContainerHigh);
    p.setColor(QPalette::ButtonText, s.onSurface);
    p.setColor(QPalette::BrightText, s.error);
    p.setColor(QPalette::Light, s.surfaceBright);
    p.setColor(QPalette::Midlight, s.surfaceContainerHighest);
    p.setColor(QPalette::Mid, s.outlineVariant);
    p.setColor(QPalette::Dark, s.outline);
    p.setColor(QPalette::Shadow, s.shadow);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::LinkVisited, s.tertiary);

    // The muted colours of disabled controls, laid over the surface: opaque,
    // since the base style mixes the button colour into gradients that drop
    // its alpha (a see-through tint would come out as a black bar).
    const auto over = [&s](const QColor &ink, qreal share) {
        return QColor::fromRgbF(float(s.surface.redF() + (ink.redF() - s.surface.redF()) * share),
                                float(s.surface.greenF() + (ink.greenF() - s.surface.greenF()) * share),
                                float(s.surface.blueF() + (ink.blueF() - s.surface.blueF()) * share));
    };
    const QColor disabledText = over(s.onSurface, 0.38);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, over(s.onSurface, 0.12));
    return p;
}

namespace {

constexpr const char *kOwnLook = "halvoOwnLook";

bool keepsOwnLook(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->property(kOwnLook).toBool())
            return true;
    }
    return false;
}

// The mode the views were last given, none before the first.
std::optional<ThemeMode> &shownMode()
{
    static std::optional<ThemeMode> mode;
    return mode;
}

// Each colour of a role of `from`, by its red, green and blue, to the same
// role of `to`. White and black are left out: screens set them as fixed
// inks (a title on a coloured band), whichever the theme.
QHash<QRgb, QColor> roleColours(const ColorScheme &from, const ColorScheme &to)
{
    static constexpr QColor ColorScheme::*roles[] = {
        &ColorScheme::primary, &ColorScheme::onPrimary, &ColorScheme::primaryContainer,
        &ColorScheme::onPrimaryContainer, &ColorScheme::secondary, &ColorScheme::onSecondary,
        &ColorScheme::secondaryContainer, &ColorScheme::onSecondaryContainer, &ColorScheme::tertiary,
        &ColorScheme::onTertiary, &ColorScheme::tertiaryContainer, &ColorScheme::onTertiaryContainer,
        &ColorScheme::error, &ColorScheme::onError, &ColorScheme::errorContainer, &ColorScheme::onErrorContainer,
        &ColorScheme::background, &ColorScheme::onBackground, &ColorScheme::surface, &ColorScheme::onSurface,
        &ColorScheme::surfaceVariant, &ColorScheme::onSurfaceVariant, &ColorScheme::outline,
        &ColorScheme::outlineVariant, &ColorScheme::shadow, &ColorScheme::scrim, &ColorScheme::inverseSurface,
        &ColorScheme::inverseOnSurface, &ColorScheme::inversePrimary, &ColorScheme::surfaceDim,
        &ColorScheme::surfaceBright, &ColorScheme::surfaceContainerLowest, &ColorScheme::surfaceContainerLow,
        &ColorScheme::surfaceContainer, &ColorScheme::surfaceContainerHigh, &ColorScheme::surfaceContainerHighest};
    QHash<QRgb, QColor> colours;
    for (const auto role : roles) {
        const QColor &old = from.*role;
        const QRgb key = qRgb(old.red(), old.green(), old.blue());
        if (key != qRgb(255, 255, 255) && key != qRgb(0, 0, 0) && !colours.contains(key))
            colours.insert(key, to.*role);
    }
    return colours;
}

// The sheet with each colour value the recolouring answers for replaced, in
// the form it was written in.
QString recoloredSheet(const QString &sheet, const std::function<std::optional<QColor>(const QColor &)> &recolor)
{
    static const QRegularExpression value(
        uR"(rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(,\s*[0-9.]+\s*)?\)|(?<![\w-])#([0-9a-fA-F]{8}|[0-9a-fA-F]{6})(?![\w-]))"_qs);
    QString result;
    qsizetype at = 0;
    for (auto it = value.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += sheet.mid(at, match.capturedStart() - at);
        at = match.capturedEnd();
        QString written = match.captured();
        if (!match.captured(5).isEmpty()) {
            const QString hex = match.captured(5);
            const QColor old(u'#' + hex);
            if (const auto next = recolor(old))
                written = hex.size() == 8 ? next->name(QColor::HexArgb) : next->name(QColor::HexRgb);
        } else {
            const QColor old(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
            if (const auto next = recolor(old)) {
                const QString alpha = match.captured(4);
                written = (alpha.isEmpty() ? u"rgb("_qs : u"rgba("_qs)
                          + u"%1,%2,%3"_qs.arg(next->red()).arg(next->green()).arg(next->blue()) + alpha + u')';
            }
        }
        result += written;
    }
    result += sheet.mid(at);
    return result;
}

// Gives the views made in the theme `from` the look of `to` where they stay
// as they are: a role's colour in a style sheet, among the colours a widget
// set on its palette and in the kit's icons becomes the same role's of `to`.
void carryViewsToTheme(const ColorScheme &from, const ColorScheme &to)
{
    const QHash<QRgb, QColor> colours = roleColours(from, to);
    const auto recolor = [&colours](const QColor &old) -> std::optional<QColor> {
        const auto found = colours.constFind(qRgb(old.red(), old.green(), old.blue()));
        if (found == colours.constEnd())
            return std::nullopt;
        QColor next = *found;
        next.setAlphaF(old.alphaF());
        return next;
    };
    for (QWidget *widget : QApplication::allWidgets()) {
        if (keepsOwnLook(widget))
            continue;
        if (const QString sheet = widget->styleSheet(); !sheet.isEmpty()) {
            const QString next = recoloredSheet(sheet, recolor);
            if (next != sheet)
                widget->setStyleSheet(next);
        }
        if (widget->testAttribute(Qt::WA_SetPalette)) {
            QPalette palette = widget->palette();
            bool changed = false;
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                for (int role = 0; role < QPalette::NColorRoles; ++role) {
                    const auto colorRole = QPalette::ColorRole(role);
                    if (!palette.isBrushSet(group, colorRole))
                        continue;
                    if (const auto next = recolor(palette.color(group, colorRole))) {
                        palette.setColor(group, colorRole, *next);
                        changed = true;
                    }
                }
            }
            if (changed)
                widget->setPalette(palette);
        }
    }
    recolorMaterialIcons(recolor);
    for (QWidget *widget : QApplication::allWidgets())
        widget->update();
}

ColorScheme &schemeSlot(ThemeMode mode)
{
    static ColorScheme light = lightColorScheme();
    static ColorScheme dark = darkColorScheme();
    return mode == ThemeMode::Dark ? dark : light;
}

} // namespace

const ColorScheme &colorSchemeFor(ThemeMode mode)
{
    return schemeSlot(mode);
}

void setColorSchemes(const ColorScheme &light, const ColorScheme &dark)
{
    schemeSlot(ThemeMode::Light) = light;
    schemeSlot(ThemeMode::Dark) = dark;
}

void applyTheme(QApplication &app, ThemeMode mode)
{
    if (!dynamic_cast<KitStyle *>(QApplication::style()))
        app.setStyle(new KitStyle);
    const QPalette palette = paletteFor(colorSchemeFor(mode));
    app.setPalette(palette);
    // Qt keeps the tooltips' palette apart from the application's.
    QPalette tips = palette;
    for (const auto &[text, ground] : {std::pair{QPalette::WindowText, QPalette::Window},
                                       std::pair{QPalette::Text, QPalette::Base}}) {
        tips.setColor(text, palette.color(QPalette::ToolTipText));
        tips.setColor(ground, palette.color(QPalette::ToolTipBase));
    }
    QToolTip::setPalette(tips);
    // What is built stays: views that are not built anew for the new theme
    // (a page holding typed text, a page pushed over the shell, a dialog, the
    // sign-in) take its colours where they baked in those of the last one.
    const std::optional<ThemeMode> before = shownMode();
    shownMode() = mode;
    if (before && *before != mode)
        carryViewsToTheme(colorSchemeFor(*before), colorSchemeFor(mode));
}

void keepOwnLook(QWidget *widget)
{
    if (widget)
        widget->setProperty(kOwnLook, true);
}

ThemeMode preferredThemeMode()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? ThemeMode::Dark : ThemeMode::Light;
}

} // namespace halvo_pluggable_ui
