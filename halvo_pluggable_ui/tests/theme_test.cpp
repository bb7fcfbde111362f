#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/kit/theme_controller.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/pluggable_shell.h"

#include "testing/layout_audit.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QDialog>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;

namespace {

// A palette such as a desktop hands out when its colour scheme switches.
QPalette platformPalette(ThemeMode mode)
{
    QPalette p;
    const QColor window = mode == ThemeMode::Dark ? QColor(0x30, 0x30, 0x30) : QColor(0xEF, 0xEF, 0xEF);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::Base, window);
    return p;
}

bool showsPaletteOf(ThemeMode mode)
{
    return QGuiApplication::palette() == paletteFor(colorSchemeFor(mode));
}

// Every test starts from the desktop's light palette and leaves it so.
// A card drawn as a button, as the Home tiles are.
class Card final : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent *) override {}
};

class ThemeTest : public ::testing::Test
{
protected:
    void SetUp() override { QApplication::setPalette(platformPalette(ThemeMode::Light)); }
    void TearDown() override { applyTheme(*qApp, ThemeMode::Light); }

    static void desktopSwitchesTo(ThemeMode mode)
    {
        QApplication::setPalette(platformPalette(mode));
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(PortalColorScheme, MapsThePortalValues)
{
    EXPECT_EQ(themeModeFromPortal(0), std::nullopt);
    EXPECT_EQ(themeModeFromPortal(1), ThemeMode::Dark);
    EXPECT_EQ(themeModeFromPortal(2), ThemeMode::Light);
    EXPECT_EQ(themeModeFromPortal(7), std::nullopt);
}

TEST_F(ThemeTest, SystemModeFollowsTheDesktopPaletteWhileRunning)
{
    ThemeController theme({.usePortal = false});
    QSignalSpy changes(&theme, &ThemeController::themeChanged);
    EXPECT_EQ(theme.mode(), ThemeMode::Light);
    EXPECT_TRUE(showsPaletteOf(ThemeMode::Light));

    desktopSwitchesTo(ThemeMode::Dark);
    EXPECT_EQ(theme.mode(), ThemeMode::Dark);
    // The application's own dark palette replaces the desktop's.
    EXPECT_TRUE(showsPaletteOf(ThemeMode::Dark));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<ThemeMode>(), ThemeMode::Dark);

    desktopSwitchesTo(ThemeMode::Dark);
    EXPECT_EQ(changes.size(), 1) << "the same mode again is no change";
    EXPECT_TRUE(showsPaletteOf(ThemeMode::Dark));

    desktopSwitchesTo(ThemeMode::Light);
    EXPECT_EQ(theme.mode(), ThemeMode::Light);
    EXPECT_TRUE(showsPaletteOf(ThemeMode::Light));
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(ThemeTest, PortalSettingOutranksThePaletteAndFixedModesIgnoreBoth)
{
    ThemeController system({.usePortal = false});
    system.setPortalColorScheme(1);
    EXPECT_EQ(system.mode(), ThemeMode::Dark);
    desktopSwitchesTo(ThemeMode::Light);
    EXPECT_EQ(system.mode(), ThemeMode::Dark);
    EXPECT_TRUE(showsPaletteOf(ThemeMode::Dark));
    // No preference: the palette decides again.
    system.setPortalColorScheme(0);
    EXPECT_EQ(system.mode(), ThemeMode::Light);

    ThemeController fixed({.themeMode = AppThemeMode::light, .usePortal = false});
    fixed.setPortalColorScheme(1);
    desktopSwitchesTo(ThemeMode::Dark);
    EXPECT_EQ(fixed.mode(), ThemeMode::Light);
}

TEST_F(ThemeTest, GivenThemesColourTheKit)
{
    ColorScheme dark = darkColorScheme();
    dark.surface = QColor(0x10, 0x20, 0x30);
    {
        ThemeController theme({.darkTheme = dark, .themeMode = AppThemeMode::dark, .usePortal = false});
        EXPECT_EQ(colorSchemeFor(ThemeMode::Dark).surface, dark.surface);
        EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), dark.surface);
    }
    setColorSchemes(lightColorScheme(), darkColorScheme());
}

TEST_F(ThemeTest, ApplicationRepaintsInDarkAndKeepsItsPlace)
{
    PluggableApp::Setup setup;
    setup.usePortal = false;
    setup.chatPanelBuilder = [](const BuildContext &, const UIPluginRegistry &) {
        auto *panel = new QLabel(u"chat"_qs);
        panel->setObjectName(u"chatPanel"_qs);
        return panel;
    };
    PluggableApp app(std::move(setup));
    app.resize(1000, 700);
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    QCoreApplication::processEvents();
    const auto meanLightness = [&] {
        const QImage shot = app.grab().toImage();
        qreal sum = 0;
        int n = 0;
        for (int y = 0; y < shot.height(); y += 10)
            for (int x = 0; x < shot.width(); x += 10, ++n)
                sum += QColor(shot.pixel(x, y)).lightnessF();
        return sum / n;
    };
    EXPECT_GT(meanLightness(), 0.6);
    app.shell()->findChild<QAbstractButton *>(u"railToggle"_qs)->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(app.shell()->railExtended());

    desktopSwitchesTo(ThemeMode::Dark);
    QCoreApplication::processEvents();
    EXPECT_LT(meanLightness(), 0.4);
    ASSERT_NE(app.shell(), nullptr);
    EXPECT_TRUE(app.shell()->railExtended());
    EXPECT_NE(app.findChild<QWidget *>(u"chatPanel"_qs), nullptr);
    EXPECT_EQ(app.findChildren<PluggableShell *>().size(), 1);

    desktopSwitchesTo(ThemeMode::Light);
    QCoreApplication::processEvents();
    EXPECT_GT(meanLightness(), 0.6);
}

// A dialog window has a frame in the outline colour round an opaque ground,
// also where no window manager draws one: it never reads as loose text over
// the page. Widgets that are not dialogs get none.
TEST_F(ThemeTest, DialogsDrawAFrameRoundAnOpaqueGround)
{
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        SCOPED_TRACE(mode == ThemeMode::Dark ? "dark" : "light");
        applyTheme(*qApp, mode);
        const ColorScheme &scheme = colorSchemeFor(mode);
        QDialog dialog;
        auto *column = new QVBoxLayout(&dialog);
        column->addWidget(new QLabel(u"Delete this entry?"_qs, &dialog));
        dialog.resize(320, 120);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QImage image = dialog.grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const auto at = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
        for (const QPoint edge : {QPoint(0, 60), QPoint(319, 60), QPoint(160, 0), QPoint(160, 119)})
            EXPECT_EQ(at(edge.x(), edge.y()).name(), scheme.outline.name()) << edge.x() << "," << edge.y();
        const QColor ground = at(4, 4);
        EXPECT_EQ(ground.alpha(), 255);
        EXPECT_EQ(ground.name(), scheme.surface.name());

        QWidget plain;
        plain.resize(100, 60);
        plain.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
        const QImage plainImage = plain.grab().toImage();
        EXPECT_NE(plainImage.pixelColor(0, 30).name(), scheme.outline.name());
    }
}

namespace {

double relativeLuminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a shown tooltip's text to its ground, as drawn: the
// ground is the colour of most pixels, the text the pixel furthest from it.
double shownTipContrast()
{
    QWidget *tip = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = w;
    }
    if (!tip)
        return 0;
    const QImage image = tip->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(QColor(ground), QColor(it.key())));
    return best;
}

// How many of the points along a button's outer edge change clearly when
// it takes the focus: the ring stands where the eye looks for it, round the
// whole button, not inside its label.
double shareOfEdgeChanged(const QImage &before, const QImage &after)
{
    const auto distance = [](QColor a, QColor b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    };
    const int w = before.width();
    const int h = before.height();
    int points = 0;
    int changed = 0;
    const auto sample = [&](QPoint edge, QPoint inward) {
        ++points;
        for (int depth = 0; depth < 4; ++depth) {
            const QPoint p = edge + inward * depth;
            if (distance(before.pixelColor(p), after.pixelColor(p)) >= 80) {
                ++changed;
                return;
            }
        }
    };
    for (int x = w / 4; x < w * 3 / 4; x += 2) {
        sample(QPoint(x, 0), QPoint(0, 1));
        sample(QPoint(x, h - 1), QPoint(0, -1));
    }
    for (int y = h / 3; y < h * 2 / 3; ++y) {
        sample(QPoint(0, y), QPoint(1, 0));
        sample(QPoint(w - 1, y), QPoint(-1, 0));
    }
    return double(changed) / points;
}

} // namespace

// A tooltip reads in both looks, whatever colours the widget it belongs to
// sets for itself with a style sheet (a caption's dimmed text, a chip's
// ground): its text stands out from its ground.
TEST_F(ThemeTest, TooltipsReadOnTheirGroundInBothLooks)
{
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        applyTheme(*qApp, mode);
        const ColorScheme &scheme = colorSchemeFor(mode);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        const QColor ink = scheme.onSurface;
        const QStringList sheets = {
            QString(),
            u"color: rgba(%1,%2,%3,0.6);"_qs.arg(ink.red()).arg(ink.green()).arg(ink.blue()),
            u"QLabel { color: %1; background: %2; border-radius: 6px; padding: 2px 8px; }"_qs.arg(
                scheme.inverseSurface.name(), scheme.inverseOnSurface.name()),
        };
        QList<QLabel *> labels;
        for (const QString &sheet : sheets) {
            auto *label = new QLabel(u"coordination-tarvek-olund"_qs, &window);
            label->setStyleSheet(sheet);
            label->setToolTip(u"coordination-tarvek-olund · via Active Workstreams"_qs);
            column->addWidget(label);
            labels << label;
        }
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (qsizetype i = 0; i < labels.size(); ++i) {
            SCOPED_TRACE(std::to_string(int(mode)) + ", sheet " + std::to_string(i));
            QLabel *label = labels[i];
            QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), label->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(label, &help);
            QApplication::processEvents();
            EXPECT_GE(shownTipContrast(), 4.5);
            QToolTip::hideText();
            QApplication::processEvents();
        }
    }
}

// Every kind of button shows plainly that it has the keyboard focus, in the
// light and the dark scheme, also where the focus was not moved by a key:
// the filled pill (whose fill is the focus colour), the outlined pill, a
// flat text button, a flat one with a sheet of its own, a plain one and an
// icon button.
TEST_F(ThemeTest, EveryButtonKindDrawsAFocusRingRoundItself)
{
    const struct
    {
        const char *name;
        std::function<QAbstractButton *(QWidget *)> make;
    } kinds[] = {
        {"filled", [](QWidget *p) { return makeFilledButton(u"b"_qs, MaterialIcon("check"), u"Approve"_qs, p); }},
        {"outlined", [](QWidget *p) { return makeOutlinedButton(u"b"_qs, MaterialIcon("check"), u"Test"_qs, p); }},
        {"flat", [](QWidget *p) {
             auto *b = new QPushButton(u"Cancel"_qs, p);
             b->setFlat(true);
             return b;
         }},
        {"flat with a sheet", [](QWidget *p) {
             auto *b = new QPushButton(u"Cancel"_qs, p);
             b->setFlat(true);
             b->setStyleSheet(u"QPushButton { color: #3060a0; padding: 0 16px; border: none; }"_qs);
             return b;
         }},
        {"plain", [](QWidget *p) { return new QPushButton(u"Save"_qs, p); }},
        {"icon", [](QWidget *p) { return makeIconButton(u"b"_qs, MaterialIcon("send"), u"Send"_qs, {}, 24, p); }},
    };
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        applyTheme(*qApp, mode);
        for (const auto &kind : kinds) {
            SCOPED_TRACE(std::string(mode == ThemeMode::Dark ? "dark " : "light ") + kind.name);
            QWidget host;
            auto *column = new QVBoxLayout(&host);
            auto *other = new QLineEdit(&host);
            column->addWidget(other);
            QAbstractButton *button = kind.make(&host);
            button->setFocusPolicy(Qt::StrongFocus);
            column->addWidget(button);
            host.resize(200, 120);
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            button->resize(button->width(), std::max(button->height(), 36));
            other->setFocus();
            QCoreApplication::processEvents();
            const QImage before = button->grab().toImage();
            button->setFocus(Qt::OtherFocusReason);
            QCoreApplication::processEvents();
            ASSERT_TRUE(button->hasFocus());
            const QImage after = button->grab().toImage();
            EXPECT_GE(shareOfEdgeChanged(before, after), 0.9);
        }
    }
}

namespace {

// The strongest ink a picture shows against the window's colour: the fill of
// a filled button, the text of another.
int strongestInk(const QImage &image, QColor ground)
{
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Over the window's colour, as the button stands on it.
            const QColor c = image.pixelColor(x, y);
            const auto over = [&c](int ink, int base) { return ink * c.alpha() / 255 + base * (255 - c.alpha()) / 255; };
            strongest = std::max({strongest, std::abs(over(c.red(), ground.red()) - ground.red()),
                                  std::abs(over(c.green(), ground.green()) - ground.green()),
                                  std::abs(over(c.blue(), ground.blue()) - ground.blue())});
        }
    }
    return strongest;
}

} // namespace

// A disabled button looks disabled in both looks, whatever draws it: its
// fill and its label fade towards the window's colour, a sheet of its own
// (the kit's pills, a page's own fill) as much as Fusion's plain button.
TEST_F(ThemeTest, EveryButtonKindLooksDisabledWhenDisabled)
{
    const struct
    {
        const char *name;
        std::function<QPushButton *(QWidget *)> make;
    } kinds[] = {
        {"filled", [](QWidget *p) { return makeFilledButton(u"b"_qs, MaterialIcon("check"), u"Add"_qs, p); }},
        {"outlined", [](QWidget *p) { return makeOutlinedButton(u"b"_qs, MaterialIcon("check"), u"Test"_qs, p); }},
        {"plain", [](QWidget *p) { return new QPushButton(u"Add"_qs, p); }},
        {"own filled sheet", [](QWidget *p) {
             auto *b = new QPushButton(u"Sign out"_qs, p);
             b->setStyleSheet(u"QPushButton { background: #1565C0; color: white; border: none; border-radius: 16px;"
                              " padding: 8px 24px; }"_qs);
             return b;
         }},
        {"own text sheet", [](QWidget *p) {
             auto *b = new QPushButton(u"Retry"_qs, p);
             b->setStyleSheet(u"QPushButton { color: #1565C0; border: none; padding: 0 16px; }"_qs);
             return b;
         }},
    };
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        applyTheme(*qApp, mode);
        const QColor ground = QGuiApplication::palette().color(QPalette::Window);
        for (const auto &kind : kinds) {
            SCOPED_TRACE(std::string(mode == ThemeMode::Dark ? "dark " : "light ") + kind.name);
            QWidget host;
            auto *column = new QVBoxLayout(&host);
            QPushButton *button = kind.make(&host);
            button->setFocusPolicy(Qt::NoFocus);
            column->addWidget(button);
            host.resize(200, 80);
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            const int enabled = strongestInk(button->grab().toImage(), ground);
            button->setEnabled(false);
            QCoreApplication::processEvents();
            const int disabled = strongestInk(button->grab().toImage(), ground);
            EXPECT_LT(disabled, enabled * 3 / 4) << "enabled " << enabled << ", disabled " << disabled;
        }
    }
}

// Return on a focused button presses it, as Space does: outside dialogs,
// where Qt leaves push buttons without it, on icon buttons, on a card drawn
// as a button (a Home tile), and in a dialog on a button that is not the
// default. A held Return presses once; a check box is left to Space.
TEST_F(ThemeTest, ReturnPressesTheFocusedButton)
{
    applyTheme(*qApp, ThemeMode::Light);
    QWidget page;
    auto *pageColumn = new QVBoxLayout(&page);
    auto *pageButton = new QPushButton(u"Anlegen"_qs, &page);
    pageColumn->addWidget(pageButton);
    QToolButton *send = makeIconButton(u"send"_qs, MaterialIcon("send"), u"Send"_qs, {}, 24, &page);
    send->setFocusPolicy(Qt::StrongFocus);
    pageColumn->addWidget(send);
    auto *card = new Card(&page);
    card->setText(u"Inbox"_qs);
    pageColumn->addWidget(card);
    auto *check = new QCheckBox(u"Merken"_qs, &page);
    pageColumn->addWidget(check);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    QDialog dialog;
    auto *dialogColumn = new QVBoxLayout(&dialog);
    auto *field = new QLineEdit(&dialog);
    dialogColumn->addWidget(field);
    auto *cancel = new QPushButton(u"Cancel"_qs, &dialog);
    cancel->setAutoDefault(false);
    dialogColumn->addWidget(cancel);
    auto *add = new QPushButton(u"Add"_qs, &dialog);
    add->setDefault(true);
    dialogColumn->addWidget(add);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{pageButton, send, card, cancel}) {
        SCOPED_TRACE(button->text().isEmpty() ? button->toolTip().toStdString() : button->text().toStdString());
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            button->activateWindow();
            button->setFocus(Qt::TabFocusReason);
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            QSignalSpy added(add, &QAbstractButton::clicked);
            QTest::keyClick(button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_EQ(clicked.count(), 1);
            if (button != add)
                EXPECT_EQ(added.count(), 0);
        }
    }
    card->setFocus(Qt::TabFocusReason);
    QSignalSpy opened(card, &QAbstractButton::clicked);
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(card, &held);
    EXPECT_EQ(opened.count(), 0) << "a held Return pressed again";
    check->setFocus(Qt::TabFocusReason);
    QTest::keyClick(check, Qt::Key_Return);
    EXPECT_FALSE(check->isChecked());
}

// A single-line field keeps room between its frame and its text at every
// scale: the first glyph and the caret stand clear of the frame (and of the
// focus frame drawn on it), by the same logical pixels at scale 1 as at 2.
TEST_F(ThemeTest, AFieldsTextStandsClearOfItsFrameAtEveryScale)
{
    applyTheme(*qApp, ThemeMode::Light);
    for (const qreal scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(testing::useScreenOfSize({800, 600}, scale));
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        field->setFixedWidth(240);
        column->addWidget(field);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        field->setFocus();
        QApplication::processEvents();
        const QImage empty = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
        field->setText(u"Hallo"_qs);
        field->setCursorPosition(0);
        QApplication::processEvents();
        const QImage typed = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(empty.size(), typed.size());
        const qreal dpr = typed.devicePixelRatio();
        // In the middle row: the frame ends where the field's own ground
        // begins; the text's ink is where the two drawings differ.
        const int y = empty.height() / 2;
        const QRgb ground = empty.pixel(empty.width() / 2, y);
        int frameEnd = 0;
        while (frameEnd < empty.width() / 2 && empty.pixel(frameEnd, y) != ground)
            ++frameEnd;
        int firstInk = -1;
        for (int x = 0; x < typed.width() && firstInk < 0; ++x) {
            for (int row = 0; row < typed.height(); ++row) {
                const QRgb a = typed.pixel(x, row);
                const QRgb b = empty.pixel(x, row);
                if (std::abs(qGray(a) - qGray(b)) > 48) {
                    firstInk = x;
                    break;
                }
            }
        }
        ASSERT_GE(firstInk, 0);
        EXPECT_GE((firstInk - frameEnd) / dpr, 4.0)
            << "frame ends at " << frameEnd << ", text starts at " << firstInk << " device pixels";
    }
    ASSERT_TRUE(testing::useScreenOfSize({800, 600}));
}

// The tab bar with the focus draws the kit's ring round its focused tab,
// clear of the tab's label, whoever draws the tabs: Fusion, or a sheet
// with rules of its own for them (which Qt draws without asking the
// style for a tab); the keys that move along the bar move the ring, and it
// goes with the focus.
TEST_F(ThemeTest, ATabBarWithTheFocusDrawsTheRingRoundItsFocusedTab)
{
    applyTheme(*qApp, ThemeMode::Light);
    const std::pair<const char *, QString> looks[] = {
        {"Fusion's tabs", QString()},
        {"a sheet's tabs", u"QTabBar::tab { padding: 6px 12px; border: none; }"
                          " QTabBar::tab:selected { border-bottom: 2px solid #1565c0; }"_qs},
    };
    for (const auto &[name, sheet] : looks) {
        SCOPED_TRACE(name);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *before = new QPushButton(u"Zurück"_qs, &window);
        column->addWidget(before);
        auto *tabs = new QTabBar(&window);
        tabs->setStyleSheet(sheet);
        for (const QString &tab : {u"Chat"_qs, u"Preview"_qs, u"Agents"_qs})
            tabs->addTab(tab);
        column->addWidget(tabs);
        auto *after = new QPushButton(u"Weiter"_qs, &window);
        column->addWidget(after);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }));
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(tabs->hasFocus());
        const auto ring = [tabs] { return tabs->property(kFocusRingDrawnAt).toRect(); };
        for (const Qt::Key key : {Qt::Key_unknown, Qt::Key_Right, Qt::Key_Right}) {
            if (key != Qt::Key_unknown)
                QTest::keyClick(tabs, key);
            const QRect tab = tabs->tabRect(tabs->currentIndex());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !ring().isEmpty() && tab.contains(ring()); }))
                << "tab " << tabs->currentIndex() << ": ring at " << ring().x() << ", " << ring().width();
            // The label, centred in its tab, lies inside the ring's inner edge.
            const QRect label =
                tabs->fontMetrics().boundingRect(tab, Qt::AlignCenter, tabs->tabText(tabs->currentIndex()));
            EXPECT_TRUE(ring().adjusted(1, 1, -1, -1).contains(label)) << "the ring lies on the label";
        }
        QTest::keyClick(tabs, Qt::Key_Tab);
        ASSERT_TRUE(after->hasFocus());
        EXPECT_TRUE(QTest::qWaitFor([&] { return ring().isEmpty(); })) << "the ring stayed without the focus";
    }
}

// The tab the keyboard moved to shows the kit's ring round it: a line in
// the highlight colour all along its sides, not a faint fill.
TEST_F(ThemeTest, ATabWithTheKeyboardsFocusShowsARingRoundItself)
{
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        applyTheme(*qApp, mode);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *before = new QPushButton(u"Zurück"_qs, &window);
        column->addWidget(before);
        auto *tabs = new QTabBar(&window);
        tabs->setDocumentMode(true);
        tabs->setDrawBase(true);
        for (const QString &name : {u"Chat"_qs, u"Preview"_qs, u"Agents"_qs})
            tabs->addTab(name);
        column->addWidget(tabs);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(tabs->hasFocus());
        QApplication::processEvents();
        const QImage shot = tabs->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = shot.devicePixelRatio();
        const QRect tab = tabs->tabRect(tabs->currentIndex());
        const QColor ring = QGuiApplication::palette().color(QPalette::Highlight);
        const auto isRing = [&](int x, int y) {
            const QColor at = shot.pixelColor(int(x * dpr), int(y * dpr));
            return std::abs(at.red() - ring.red()) + std::abs(at.green() - ring.green())
                       + std::abs(at.blue() - ring.blue()) < 60;
        };
        // Down the tab's left side, a pixel or two inside it.
        int ringRows = 0;
        for (int y = tab.top() + 8; y <= tab.bottom() - 8; ++y)
            ringRows += isRing(tab.left() + 2, y) || isRing(tab.left() + 3, y);
        EXPECT_GE(ringRows, tab.height() - 16) << (mode == ThemeMode::Dark ? "dark" : "light");
    }
}
