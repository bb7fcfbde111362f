#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/core/markdown_html.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/chip_strip.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/connection_test.h"
#include "halvo_pluggable_ui/views/kit/fitting_tab_bar.h"
#include "halvo_pluggable_ui/views/kit/floating_place.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_http_warning.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "testing/layout_audit.h"
#include "testing/layout_probe.h"
#include "testing/run_task.h"
#include "testing/text_fonts.h"

#include <QApplication>
#include <QPainter>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QFrame>
#include <QPointer>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QProxyStyle>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

using namespace halvo_pluggable_ui;

TEST(MaterialIcons, NamesResolveAtCompileAndRunTime)
{
    static_assert(MaterialIcon("home").codepoint() == 0xe88a);
    static_assert(MaterialIcon("chat").codepoint() != 0);
    EXPECT_EQ(materialIconByName(u"home")->codepoint(), 0xe88aU);
    EXPECT_EQ(materialIconByName(u"settings"), MaterialIcon("settings"));
    EXPECT_FALSE(materialIconByName(u"no_such_icon").has_value());
    EXPECT_FALSE(materialIconByName(u"").has_value());
}

TEST(MaterialIcons, GlyphIsPaintedFromTheIconFont)
{
    // The program's own copy of the font, never one the system installed.
    EXPECT_EQ(QFontInfo(materialIconFont(24)).family(), u"HalvoMatIcons1"_qs);
    const QIcon icon = materialQIcon(MaterialIcon("home"), Qt::black, 24);
    const QImage image = icon.pixmap(24, 24).toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 128;
    // A house covers a good share of its square; a missing glyph box would not.
    EXPECT_GT(inked, 24 * 24 / 8);
}

TEST(Theme, PalettesFollowTheColourSchemes)
{
    const QPalette light = paletteFor(lightColorScheme());
    EXPECT_EQ(light.color(QPalette::Highlight), QColor(u"#36618E"_qs));
    EXPECT_EQ(light.color(QPalette::Window), QColor(u"#F8F9FF"_qs));
    const QPalette dark = paletteFor(darkColorScheme());
    EXPECT_EQ(dark.color(QPalette::Window), QColor(u"#111418"_qs));
    EXPECT_EQ(dark.color(QPalette::Text), QColor(u"#E1E2E8"_qs));

    applyTheme(*qApp, ThemeMode::Dark);
    QLabel label(u"x"_qs);
    EXPECT_EQ(label.palette().color(QPalette::Window), QColor(u"#111418"_qs));
    // Fusion, under the kit's outlines and focus ring.
    auto *kit = qobject_cast<QProxyStyle *>(QApplication::style());
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->baseStyle()->name().toLower(), u"fusion");
    applyTheme(*qApp, ThemeMode::Light);
}

// A disabled control (a form's boxes while it is saved) is drawn in the
// muted colours of the theme, never as a dark bar: in the light theme its
// face stays light, whether or not a parent carries a style sheet.
TEST(Theme, DisabledControlsKeepALightFaceInTheLightTheme)
{
    applyTheme(*qApp, ThemeMode::Light);
    for (const bool styledParent : {false, true}) {
        SCOPED_TRACE(styledParent ? "under a style sheet" : "plain");
        QWidget form;
        form.setObjectName(u"form"_qs);
        if (styledParent)
            form.setStyleSheet(u"#form { background: #EEF0F6; border-radius: 12px; }"_qs);
        auto *column = new QVBoxLayout(&form);
        auto *box = new QComboBox(&form);
        box->addItems({u"Todo"_qs, u"Termin"_qs});
        auto *button = new QPushButton(u"Speichern"_qs, &form);
        column->addWidget(box);
        column->addWidget(button);
        form.resize(240, 120);
        box->setEnabled(false);
        button->setEnabled(false);
        form.show();
        QCoreApplication::processEvents();
        for (QWidget *control : std::initializer_list<QWidget *>{box, button}) {
            const QImage face = control->grab().toImage();
            // The middle of the face's left part, clear of text and arrow.
            const QColor middle = face.pixelColor(6, face.height() / 2);
            EXPECT_GT(middle.lightnessF(), 0.6) << control->metaObject()->className() << " " << middle.name().toStdString();
        }
    }
}

// Under the kit's style a label shows outside text literally, however it
// was made and whenever its text arrived; only a label that asks for rich
// text renders markup, and tooltips keep their own format.
TEST(Theme, LabelsShowTheirTextPlainUnlessTheyAskForMarkup)
{
    applyTheme(*qApp, ThemeMode::Light);
    const QString outside = u"<b>x</b> <img src=\"file:///etc/hostname\"> %2"_qs;
    struct Case
    {
        const char *name;
        std::function<QLabel *(QWidget *page)> make;
        Qt::TextFormat shown;
    };
    const Case cases[] = {
        {"made with its text", [&](QWidget *page) { return new QLabel(outside, page); }, Qt::PlainText},
        {"text set later",
         [&](QWidget *page) {
             auto *label = new QLabel(page);
             QTimer::singleShot(0, label, [label, outside] { label->setText(outside); });
             return label;
         },
         Qt::PlainText},
        {"with a style sheet",
         [&](QWidget *page) {
             auto *label = new QLabel(outside, page);
             label->setStyleSheet(u"QLabel { color: red; }"_qs);
             return label;
         },
         Qt::PlainText},
        {"added to a shown page",
         [&](QWidget *page) {
             auto *label = new QLabel(outside);
             page->layout()->addWidget(label);
             return label;
         },
         Qt::PlainText},
        {"asking for rich text",
         [&](QWidget *page) {
             auto *label = new QLabel(page);
             label->setTextFormat(Qt::RichText);
             label->setText(outside.toHtmlEscaped());
             return label;
         },
         Qt::RichText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        page.setLayout(new QVBoxLayout);
        page.show();
        QLabel *label = c.make(&page);
        label->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !label->text().isEmpty(); }));
        EXPECT_EQ(label->textFormat(), c.shown);
        EXPECT_FALSE(isMarkupView(label));
    }

    // A message box's texts are labels too.
    QMessageBox box(QMessageBox::NoIcon, QString(), outside, QMessageBox::Ok);
    box.setInformativeText(outside);
    box.show();
    for (QLabel *label : box.findChildren<QLabel *>()) {
        if (label->text() == outside)
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    box.hide();

    // Tooltips keep Qt's choice: escaped outside text shows as what it was.
    QWidget anchor;
    anchor.show();
    QToolTip::showText(anchor.mapToGlobal(QPoint(1, 1)), plainToolTip(outside), &anchor);
    auto *tip = qobject_cast<QLabel *>(
        [] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel"))
                    return top;
            return static_cast<QWidget *>(nullptr);
        }());
    ASSERT_NE(tip, nullptr);
    EXPECT_NE(tip->textFormat(), Qt::PlainText);
    EXPECT_EQ(QTextDocumentFragment::fromHtml(tip->text()).toPlainText(), outside);
    QToolTip::hideText();

    // The markdown view is the label whose job is markup.
    MarkdownView markdown(u"*x*"_qs);
    EXPECT_TRUE(isMarkupView(&markdown));
}

namespace {

QString fixture(const char *name)
{
    QFile file(QStringLiteral(HALVO_PLUGGABLE_UI_FIXTURES "/markdown/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// How many characters a view lays out, whichever format it shows.
// The characters a view shows; the invisible break hints in long runs are
// none of them.
qsizetype shownChars(const QLabel *view)
{
    if (view->textFormat() == Qt::PlainText)
        return withoutBreakHints(view->text()).size();
    return withoutBreakHints(QTextDocumentFragment::fromHtml(view->text()).toPlainText()).size();
}

} // namespace

TEST(MarkdownView, SlowInputsNeverStallTheWindow)
{
    // What keeps the window free with inputs the markdown library takes
    // seconds to a minute on: they go to the worker (never rendered where
    // they are shown), the view shows them plain meanwhile, and only a
    // bounded head is laid out in place. How long a view costs the UI thread
    // is measured by bench_markdown.
    struct Case
    {
        const char *file;
        qsizetype prefix; // 0: the whole file
        bool markup;      // shown as markup once rendered
    };
    const Case cases[] = {
        {"slow_autolink_www_x16000.md", 0, false},
        {"slow_image_brackets_x16000.md", 0, false},
        {"slow_nested_quotes_x32000.md", 0, false},
        {"slow_table_1000cols_1000rows.md", 0, true},
        {"slow_table_pipes_x16000.md", 0, true},
        {"slow_autolink_www_x16000.md", 24 * 1024, true},
        {"slow_nested_quotes_x32000.md", 16 * 1024, false},
    };
    QScrollArea window;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    window.setWidget(content);
    window.setWidgetResizable(true);
    window.resize(420, 600);
    window.show();
    QList<MarkdownView *> views;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        QString text = fixture(c.file);
        ASSERT_FALSE(text.isEmpty());
        if (c.prefix > 0)
            text.truncate(c.prefix);
        text.prepend(u"slow-inputs\n\n"_qs); // new to the rendering cache
        auto *view = new MarkdownView(text, content);
        column->addWidget(view);
        views.append(view);
        // Handed to the worker, shown plain meanwhile.
        EXPECT_FALSE(view->isRendered());
        EXPECT_FALSE(view->showsMarkup());
        // Only the head is laid out in place; the whole opens on demand.
        EXPECT_LT(shownChars(view), MarkdownLimits::maxShownChars + 100);
        EXPECT_GT(text.size(), MarkdownLimits::maxShownChars);
    }
    for (MarkdownView *view : views) {
        if (!view->isRendered()) {
            QSignalSpy rendered(view, &MarkdownView::rendered);
            ASSERT_TRUE(rendered.wait(120'000));
        }
    }
    for (qsizetype i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        EXPECT_EQ(views[i]->showsMarkup(), cases[i].markup);
        if (!cases[i].markup) {
            // Beyond the bounds: still the head alone, plain.
            EXPECT_LT(shownChars(views[i]), MarkdownLimits::maxShownChars + 100);
        }
    }
}

TEST(MarkdownView, ShowsTheTextUntilTheRenderingArrivesAndDropsLateResults)
{
    const QString slow = fixture("slow_autolink_www_x16000.md").left(20 * 1024);
    {
        // Gone before its rendering arrives: the result is dropped.
        MarkdownView gone(u"gone "_qs + slow);
        EXPECT_FALSE(gone.isRendered());
        EXPECT_FALSE(gone.showsMarkup());
    }
    // Longer texts render on a worker; short ones where they are shown.
    const QString padding = u"\n\n"_qs + QString(MarkdownLimits::inlineSourceBytes, u'a');
    const QString source = u"**bold** [x](https://example.org)"_qs + padding;
    MarkdownView view(source);
    EXPECT_EQ(view.textFormat(), Qt::PlainText);
    EXPECT_EQ(withoutBreakHints(view.text()), source);
    QSignalSpy rendered(&view, &MarkdownView::rendered);
    ASSERT_TRUE(rendered.wait(60'000));
    EXPECT_EQ(view.textFormat(), Qt::RichText);
    EXPECT_TRUE(view.text().contains(u"<strong>bold</strong>"_qs));

    // A second view of the same text shows the markup at once.
    MarkdownView again(source);
    EXPECT_TRUE(again.isRendered());
    EXPECT_EQ(again.textFormat(), Qt::RichText);
    // Switching the text goes back to plain until its rendering arrives.
    view.setMarkdown(u"_new_"_qs + padding);
    EXPECT_EQ(view.textFormat(), Qt::PlainText);
    ASSERT_TRUE(rendered.wait(60'000));
    EXPECT_TRUE(view.text().contains(u"<em>new</em>"_qs));

    MarkdownView shortText(u"*short*"_qs);
    EXPECT_TRUE(shortText.isRendered());
    EXPECT_TRUE(shortText.text().contains(u"<em>short</em>"_qs));
}

TEST(MarkdownView, ShowsTheHeadOfALongPlainTextAndOpensTheWhole)
{
    const QString lines = QString(u"line\n"_qs).repeated(1000);
    const QString oneLine(20'000, u'x');
    const QString surrogates = QString(u"\U0001F600"_qs).repeated(5000);
    struct Case
    {
        QString text;
        qsizetype shown;
    } cases[] = {
        {u"short\ntext"_qs, 10},
        {QString(MarkdownLimits::maxShownChars, u'y'), MarkdownLimits::maxShownChars},
        {lines, 59 * 5 + 4}, // cut at the end of the 60th line
        {oneLine, MarkdownLimits::maxShownChars},
        {surrogates, MarkdownLimits::maxShownChars}, // the cut falls between pairs
        {u"x"_qs + surrogates, MarkdownLimits::maxShownChars - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        EXPECT_EQ(shownLength(c.text), c.shown);
    }

    // Beyond the renderer's bounds: the head, escaped, and a link to the whole.
    QWidget window;
    const QString text = u"<img src=\"/dev/zero\">\n"_qs + QString(MarkdownLimits::maxSourceBytes, u'z');
    auto *view = new MarkdownView(text, &window);
    QSignalSpy rendered(view, &MarkdownView::rendered);
    ASSERT_TRUE(rendered.wait(60'000));
    EXPECT_FALSE(view->showsMarkup());
    EXPECT_TRUE(view->text().contains(u"&lt;img src="_qs));
    EXPECT_FALSE(view->text().contains(u"<img"_qs));
    EXPECT_LT(withoutBreakHints(view->text()).size(), 2 * MarkdownLimits::maxShownChars);
    QSignalSpy links(view, &MarkdownView::linkClicked);
    emit view->linkActivated(u"#halvo-whole-text"_qs);
    EXPECT_EQ(links.size(), 0);
    const auto viewers = window.findChildren<QTextBrowser *>();
    ASSERT_EQ(viewers.size(), 1);
    EXPECT_TRUE(viewers[0]->isWindow());
    EXPECT_TRUE(viewers[0]->isReadOnly());
    EXPECT_EQ(viewers[0]->toPlainText(), text);
}

TEST(FlowLayout, WrapsItemsOntoFurtherLines)
{
    QWidget holder;
    auto *flow = new FlowLayout(&holder, 8, 6);
    QList<QPushButton *> buttons;
    for (int i = 0; i < 5; ++i) {
        auto *button = new QPushButton(u"Alternative %1"_qs.arg(i), &holder);
        button->setFixedSize(100, 30);
        flow->addWidget(button);
        buttons.append(button);
    }
    EXPECT_TRUE(flow->hasHeightForWidth());
    EXPECT_EQ(flow->heightForWidth(1000), 30);
    EXPECT_EQ(flow->heightForWidth(220), 30 * 3 + 6 * 2); // two per line
    EXPECT_EQ(flow->heightForWidth(50), 30 * 5 + 6 * 4);  // one per line, never none

    flow->setGeometry(QRect(0, 0, 220, 200));
    EXPECT_EQ(buttons[0]->geometry(), QRect(0, 0, 100, 30));
    EXPECT_EQ(buttons[1]->geometry(), QRect(108, 0, 100, 30));
    EXPECT_EQ(buttons[2]->geometry(), QRect(0, 36, 100, 30));
    EXPECT_EQ(buttons[4]->geometry().top(), 72);

    buttons[1]->hide(); // hidden items take no place
    flow->setGeometry(QRect(0, 0, 220, 200));
    EXPECT_EQ(buttons[2]->geometry(), QRect(108, 0, 100, 30));
}

// Text in a row, a chip or a detail pane never runs past its room: a list
// row's title and subtitle and an elided label cut with "…" and keep the
// whole text as tooltip; wrapping text breaks a word longer than a line; and
// none of them asks its column for more than a few characters' width.
TEST(TextFitsItsRoom, RowsChipsAndPanesCutOrWrapAtAnyWidth)
{
    const QString sentence = u"Welche Plugins in der WICHTIG-Gruppe oben auf Home erscheinen, und noch mehr"_qs;
    const QString word = u"/srv/halvo/agents/orlek/builder/workspaces/feature-branch-with-a-long-name/output.log"_qs;
    for (const int width : {120, 240, 400}) {
        SCOPED_TRACE(width);
        QWidget column;
        auto *layout = new QVBoxLayout(&column);
        auto *tile = new halvo_pluggable_ui::ListTile(&column);
        tile->setTitle(sentence, column.font());
        tile->setSubtitle(word, column.font());
        layout->addWidget(tile);
        auto *chip = new halvo_pluggable_ui::ElidedLabel(word, &column);
        chip->setStyleSheet(u"QLabel { border: 1px solid gray; border-radius: 8px; padding: 3px 8px; }"_qs);
        layout->addWidget(chip, 0, Qt::AlignLeft);
        auto *two = new halvo_pluggable_ui::ElidedLabel(sentence + u' ' + sentence, 2, &column);
        layout->addWidget(two);
        // A word longer than a line where a line begins: broken inside, not cut.
        auto *token = new halvo_pluggable_ui::ElidedLabel(
            u"3f9c2e7b1a4d8e6f0c5b9a2d7e1f4c8b3a6d9e2f5c8b1a4d7e0f3c6b9a2d5e8f konnte nicht gebaut werden"_qs, 2,
            &column);
        layout->addWidget(token);
        // Line breaks in the text count as lines.
        auto *steps = new halvo_pluggable_ui::ElidedLabel(u"Build\nTest\nDeploy"_qs, 2, &column);
        layout->addWidget(steps);
        auto *text = new halvo_pluggable_ui::WrappingText(u"Could not read "_qs + word, &column);
        layout->addWidget(text);
        column.resize(width, 600);
        column.show();
        QApplication::processEvents();
        EXPECT_EQ(testing::cutTexts(&column), QStringList());
        EXPECT_LE(steps->heightForWidth(steps->width()), 2 * steps->fontMetrics().lineSpacing() + 2);
        EXPECT_LE(column.minimumSizeHint().width(), width);
        EXPECT_LE(text->width(), width);
        // Wrapped: every line of the text within the width, the whole text shown.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        EXPECT_EQ(text->toPlainText(), u"Could not read "_qs + word);
        const QList<std::pair<QLabel *, QString>> lines{
            {tile->title(), sentence}, {tile->subtitle(), word}, {chip, word}};
        for (const auto &[label, full] : lines) {
            if (label->text() != full) {
                EXPECT_TRUE(label->text().endsWith(u'\u2026')) << label->text().toStdString();
                EXPECT_FALSE(label->toolTip().isEmpty());
            }
        }
    }
    // Wide enough: whole, without a tooltip.
    halvo_pluggable_ui::ElidedLabel whole(u"Short"_qs);
    whole.resize(whole.sizeHint());
    whole.show();
    QApplication::processEvents();
    EXPECT_EQ(whole.text(), u"Short"_qs);
    EXPECT_TRUE(whole.toolTip().isEmpty());
}

// A chip or pill holding an elided label, in a row with room to spare, is
// as wide as its label and shows the label whole: in fonts whose advances
// are fractional (unhinted, as at a scale of 1.25) as well as whole, in a
// framed chip beside an icon and as a label with its own padding.
TEST(TextFitsItsRoom, AChipWithRoomBesideItShowsItsLabelWhole)
{
    const QStringList texts = {u"Pref"_qs,     u"Antwort"_qs, u"Artifact"_qs, u"1 läuft"_qs,
                               u"Overlay-Tap"_qs, u"HTTP 502"_qs, u"2 wartend"_qs, u"coordination-main"_qs};
    QStringList cut;
    for (const int pixels : {10, 11, 12, 13, 14})
    for (const QFont::HintingPreference hinting : {QFont::PreferDefaultHinting, QFont::PreferNoHinting}) {
        QFont font = QApplication::font();
        font.setPixelSize(pixels);
        font.setHintingPreference(hinting);
        QWidget row;
        auto *flow = new halvo_pluggable_ui::FlowLayout(&row, 6, 4);
        QList<halvo_pluggable_ui::ElidedLabel *> labels;
        for (const QString &text : texts) {
            auto *chip = new QFrame(&row);
            chip->setObjectName(u"chip"_qs);
            chip->setStyleSheet(u"QFrame#chip { border: 1px solid gray; border-radius: 8px; }"_qs);
            auto *inside = new QHBoxLayout(chip);
            inside->setContentsMargins(6, 2, 6, 2);
            inside->setSpacing(4);
            auto *icon = new QLabel(chip);
            icon->setFixedSize(12, 12);
            inside->addWidget(icon);
            auto *label = new halvo_pluggable_ui::ElidedLabel(text, chip);
            label->setFont(font);
            inside->addWidget(label);
            chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            flow->addWidget(chip);
            labels << label;
            auto *pill = new halvo_pluggable_ui::ElidedLabel(text, &row);
            pill->setFont(font);
            pill->setStyleSheet(u"QLabel { border: 1px solid gray; border-radius: 8px; padding: 3px 8px; }"_qs);
            flow->addWidget(pill);
            labels << pill;
        }
        row.resize(2000, 200);
        row.show();
        QApplication::processEvents();
        for (const halvo_pluggable_ui::ElidedLabel *label : std::as_const(labels)) {
            if (label->text() != label->fullText())
                cut << u"%1 px, hinting %2: \"%3\" as \"%4\" in %5 px"_qs.arg(pixels).arg(int(hinting)).arg(
                    label->fullText(), label->text(), QString::number(label->width()));
        }
        EXPECT_EQ(testing::cutTexts(&row), QStringList());
    }
    EXPECT_EQ(cut.mid(0, 6), QStringList()) << cut.size() << " chips cut with room beside them";
}

// A text cut to a few lines stays within them, whatever breaks it holds,
// and its label is as high as the lines it shows: no blank above or below.
TEST(TextFitsItsRoom, AFewLinesStayWithinTheirCountAndHeight)
{
    const QString sentence = u"Der Speichern-Knopf im Login-Formular reagiert nicht."_qs;
    const QString word = u"/srv/halvo/agents/orlek/builder/workspaces/feature-branch/output.log"_qs;
    const struct
    {
        const char *name;
        QString text;
    } cases[] = {
        {"line breaks", sentence + u"\nNach dem zweiten Klick\nkommt ein weisser Bildschirm."_qs},
        {"a word longer than a line", word + u' ' + sentence},
        {"short lines", u"Ja\nNein"_qs},
    };
    constexpr int kLines = 3;
    for (const auto &c : cases) {
        for (const int width : {140, 260, 600}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            QWidget column;
            auto *layout = new QVBoxLayout(&column);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *label = new halvo_pluggable_ui::ElidedLabel(c.text, kLines, &column);
            layout->addWidget(label);
            layout->addStretch(1);
            column.resize(width, 400);
            column.show();
            QApplication::processEvents();
            const QFontMetrics metrics = label->fontMetrics();
            const QRect drawn = metrics.boundingRect(QRect(0, 0, label->contentsRect().width(), 10000),
                                                     Qt::TextWordWrap | int(label->alignment()), label->text());
            EXPECT_LE(drawn.height(), kLines * metrics.lineSpacing() + 2) << label->text().toStdString();
            EXPECT_LE(label->height(), drawn.height() + 2) << label->text().toStdString();
            EXPECT_GE(label->height(), drawn.height() - 2) << label->text().toStdString();
            EXPECT_EQ(testing::cutTexts(&column), QStringList());
            if (c.text == u"Ja\nNein"_qs)
                EXPECT_EQ(label->text(), c.text);
        }
    }
}

// Outside text is cut as the text it is, in the lines it was cut to. Qt's
// eliding and drawing take U+009C for the separator of a text's length
// variants and would show a later part of the text in its place, without
// "…"; a CR counts no width while a line is fitted but is drawn as a space.
TEST(TextFitsItsRoom, OutsideControlsAndWindowsLineEndsAreCutAsTheyStand)
{
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const QChar replaced = QChar::ReplacementCharacter;
    constexpr int kWide = 1000;
    const int narrow = metrics.horizontalAdvance(u"second"_qs + replaced + u"th"_qs);
    const struct
    {
        const char *name;
        QString text;
        int lines;
        int width;
        QStringList shown; // the lines; a last one ending in "…" is its start
    } cases[] = {
        {"U+009C, room for all", u"first\nsecond\u009cthi"_qs, 2, kWide, {u"first"_qs, u"second"_qs + replaced + u"thi"_qs}},
        {"U+009C, cut after it", u"first\nsecond\u009cthird and more"_qs, 2, narrow, {u"first"_qs, u"second…"_qs}},
        {"U+009C on one line", u"abc\u009cdef"_qs, 1, kWide, {u"abc"_qs + replaced + u"def"_qs}},
        {"U+009C on one line, cut", u"abc\u009cdefghijklmnopqrstuvwxyz"_qs, 1,
         metrics.horizontalAdvance(u"abc"_qs + replaced + u"defgh"_qs), {u"abc…"_qs}},
        {"CR LF", u"one\r\ntwo\r\nthree"_qs, 2, kWide, {u"one"_qs, u"two three"_qs}},
        {"CR LF, room for all", u"one\r\ntwo"_qs, 3, kWide, {u"one"_qs, u"two"_qs}},
        {"lone CR", u"one\rtwo"_qs, 2, kWide, {u"one"_qs, u"two"_qs}},
        {"CR LF on one line", u"one\r\ntwo"_qs, 1, kWide, {u"one two"_qs}},
    };
    const auto matches = [](const QStringList &shown, const QStringList &expected) {
        if (shown.size() != expected.size())
            return false;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const QString &want = expected[i];
            const bool ok = want.endsWith(u'…') ? shown[i].startsWith(want.chopped(1)) && shown[i].endsWith(u'…')
                                                : shown[i] == want;
            if (!ok)
                return false;
        }
        return true;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString cut = c.lines == 1 ? halvo_pluggable_ui::elideLine(c.text, metrics, c.width)
                                         : halvo_pluggable_ui::elideToLines(c.text, font, c.width, c.lines);
        EXPECT_TRUE(matches(cut.split(u'\n'), c.shown)) << cut.toStdString();
        // A label shows the same lines, and draws no more of them.
        QWidget column;
        auto *layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new halvo_pluggable_ui::ElidedLabel(c.text, c.lines, &column);
        layout->addWidget(label);
        layout->addStretch(1);
        column.resize(c.width, 300);
        column.show();
        QApplication::processEvents();
        const QString shown = label->text();
        EXPECT_FALSE(shown.contains(QChar(0x9C)) || shown.contains(u'\r')) << shown.toStdString();
        EXPECT_TRUE(matches(shown.split(u'\n'), c.shown)) << shown.toStdString();
        const QRect drawn = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 10000),
                                                              Qt::TextWordWrap | int(label->alignment()), shown);
        EXPECT_LE(drawn.height(), c.lines * label->fontMetrics().lineSpacing() + 2) << shown.toStdString();
    }
}

namespace {

// How far right and down the ink of `text` reaches where it is drawn as a
// label draws it, from the top left of a room `width` wide, unclipped: the
// column right of its right-most ink and the row under its lowest, in
// whichever font draws each glyph (a line in another script in the
// machine's fallback font). Ink past the box the fonts' metrics give the
// text (a glyph's overhang, a fallback glyph deeper than its line) is seen.
QSize inkReach(const QString &text, const QFont &font, int width, int flags)
{
    const QFontMetrics metrics(font);
    const QRect box = metrics.boundingRect(QRect(0, 0, width, 1 << 16), flags, text);
    const int pad = 2 * metrics.height();
    QImage canvas(std::max(width, box.right() + 1) + pad, std::max(box.bottom() + 1, 1) + pad,
                  QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, width, canvas.height()), flags | Qt::TextDontClip, text);
    }
    // Rows without ink are passed over whole; in a row with ink, only the
    // columns right of the reach so far are looked at.
    const QByteArray blank(canvas.bytesPerLine(), '\0');
    QSize reach;
    for (int y = 0; y < canvas.height(); ++y) {
        if (std::memcmp(canvas.constScanLine(y), blank.constData(), blank.size()) == 0)
            continue;
        const auto *row = reinterpret_cast<const QRgb *>(canvas.constScanLine(y));
        int right = canvas.width();
        while (right > reach.width() && qAlpha(row[right - 1]) == 0)
            --right;
        reach = reach.expandedTo(QSize(right, y + 1));
    }
    return reach;
}

} // namespace

// A text cut to two lines asks for the height the two lines are drawn in,
// the descenders of the last line ("y", "p") included, in fonts whose
// metrics are fractional (unhinted, as a desktop may draw them) as well as
// whole, and where a line in another script is drawn in the machine's
// fallback font, taller than the font's own lines.
TEST(TextFitsItsRoom, TheLastOfAFewLinesKeepsItsDescenders)
{
    const QString texts[] = {
        u"A therapy ecosystem that helps people play, pray and hope every day, "
        "quickly and gently, with joy and pity."_qs,
        u"二〇二四年の配備は予定どおりに終わりました\npeople play, pray and hope every day"_qs,
    };
    for (const QString &text : texts)
    for (const qreal points : {6.8, 7.65, 8.5, 9.0, 10.35, 11.05, 13.6})
    for (const QFont::HintingPreference hinting : {QFont::PreferDefaultHinting, QFont::PreferNoHinting}) {
        for (const int lines : {2, 3}) {
            SCOPED_TRACE(std::to_string(points) + " pt, " + std::to_string(lines) + " lines, hinting "
                         + std::to_string(int(hinting)));
            QFont font = QApplication::font();
            font.setPointSizeF(points);
            font.setHintingPreference(hinting);
            const QString shown = halvo_pluggable_ui::elideToLines(text, font, 180, lines);
            // The room the kit asks for holds the ink that is drawn: the
            // room of the lines themselves, and where the font draws every
            // glyph, the room of as many lines in the font alone (what a
            // fixed place for a few lines is given).
            const int ink = inkReach(shown, font, 180, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop).height();
            EXPECT_GE(halvo_pluggable_ui::heightOfLines(font, lines, shown, 180), ink) << shown.toStdString();
            if (testing::fontsDrawing(shown, font).families.size() == 1)
                EXPECT_GE(halvo_pluggable_ui::heightOfLines(font, lines), ink) << shown.toStdString();
            QWidget column;
            auto *layout = new QVBoxLayout(&column);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *label = new halvo_pluggable_ui::ElidedLabel(text, lines, &column);
            label->setFont(font);
            label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            layout->addWidget(label);
            layout->addStretch(1);
            column.resize(180, 400);
            column.show();
            QApplication::processEvents();
            const QRect need = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 10000),
                                                                 Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                                                                 label->text());
            EXPECT_GE(label->sizeHint().height(), need.height()) << label->text().toStdString();
            EXPECT_GE(label->contentsRect().height(), need.height()) << label->text().toStdString();
            // What the label draws stays within its room.
            const QSize drawn = inkReach(label->text(), label->font(), label->contentsRect().width(),
                                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop);
            EXPECT_GE(label->contentsRect().height(), drawn.height()) << label->text().toStdString();
            EXPECT_GE(label->contentsRect().width(), drawn.width()) << label->text().toStdString();
        }
    }
}

namespace {

// Where a text cut to `lines` lines at `width` is drawn past its room, said
// as a text; empty where it is not. The room is the one a label of those
// lines is given: `width` wide, as high as `lines` lines of the font and at
// least as high as the cut's own lines drawn each on one line, in the fonts
// they take (a line in another script is drawn in the machine's fallback
// font, taller than the font's own). A label that wraps at word boundaries
// and breaks one of them again draws "…" or a word under them; a line wider
// than the room loses its end. What is drawn is measured in ink, with the
// flags a label draws with (it expands tabs), where the boxes of the fonts'
// metrics leave the answer in doubt: a line broken again, a line within a
// glyph's overhang of the width, a glyph of another font.
QString drawnPastItsRoom(const QString &shown, const QFont &font, int width, int lines)
{
    const QString cut = u"%1 px, %2 lines: \"%3\" "_qs.arg(width).arg(lines).arg(shown);
    if (shown.count(u'\n') >= lines)
        return cut + u"holds more lines"_qs;
    const int flags = Qt::TextExpandTabs | (lines > 1 ? Qt::TextWordWrap : 0);
    const QFontMetrics metrics(font);
    const QSize room(width, std::max(halvo_pluggable_ui::heightOfLines(font, lines),
                                     metrics.boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, 1 << 16),
                                                          Qt::TextExpandTabs, shown)
                                         .height()));
    const QRect box = metrics.boundingRect(QRect(0, 0, width, 1 << 16), flags, shown);
    // A glyph's ink may reach a pixel past its advance (a rounded edge, a
    // hook of "f"); a glyph the font lacks is drawn in another.
    constexpr int kOverhang = 2;
    const QList<uint> characters = shown.toUcs4();
    const bool otherFont = std::any_of(characters.cbegin(), characters.cend(), [&](uint c) {
        return !QChar::isSpace(c) && QChar::category(c) != QChar::Other_Control && !metrics.inFontUcs4(c);
    });
    const bool inDoubt = otherFont || box.height() > room.height() || box.width() + kOverhang > width;
    if (!inDoubt)
        return {};
    const QSize ink = inkReach(shown, font, width, flags);
    // The last row of a descender's ink past the line's box (an Arabic
    // glyph's, in DejaVu Sans) still reads whole, as the layout audit holds.
    constexpr int kDescentSlack = 1;
    if (ink.width() <= room.width() && ink.height() <= room.height() + kDescentSlack)
        return {};
    return cut + u"drawn %1 x %2 in %3 x %4"_qs.arg(ink.width()).arg(ink.height()).arg(room.width()).arg(room.height());
}

} // namespace

// Qt's cut of a line may leave it wider than its room by a fraction of a
// pixel; a label wrapping at word boundaries then breaks it once more and
// draws "…" or the last word alone under the lines it was given. At every
// width, in whole and fractional font metrics, a text cut to a few lines
// is drawn in at most that many.
TEST(TextFitsItsRoom, AFewLinesAreDrawnInTheirCountAtEveryWidth)
{
    const QString sentences[] = {
        u"Deploy finished on the staging cluster after three retries"_qs,
        u"The nightly backup of the reporting database took longer than usual and was stopped"_qs,
        u"Welche Plugins in der WICHTIG-Gruppe oben auf Home erscheinen, und warum?"_qs,
        u"Review the pull request: tests fail on the arm64 runner with a timeout"_qs,
        // A name broken after its hyphen: its last glyph is not kerned
        // against the next line's first letter where the label draws it.
        u"Rolled out to cluster-Yarrow, cluster-Tuva, cluster-Wye and cluster-Vale (node-Taft)"_qs,
        // Digits and brackets after a line in another script take that
        // line's direction and font where the whole text is laid out.
        u"اكتمل النشر\n2024-05-01 Deploy finished [cluster-Tuva] (3/3) 12:40"_qs,
        u"הפריסה הסתיימה\n(2024-05-01) [ok] 17 / 17 Deploy finished"_qs,
        u"二〇二四\n2024-05-01 Deploy finished, 3 retries (cluster-Yarrow)"_qs,
    };
    // The lines are measured in the fonts this machine draws them in: each
    // script has one (a CJK fallback too, which scripts/setup.sh installs),
    // else the check would measure boxes.
    QStringList families;
    for (const QString &sentence : sentences) {
        const testing::TextFonts fonts = testing::fontsDrawing(sentence, QApplication::font());
        ASSERT_EQ(fonts.missing, QString()) << "no font here draws these characters of \""
                                            << sentence.toStdString() << "\"";
        for (const QString &family : fonts.families)
            families << (families.contains(family) ? QString() : family);
    }
    families.removeAll(QString());
    RecordProperty("fonts", families.join(u", "_qs).toStdString());
    QStringList faults;
    for (const qreal points : {9.0, 10.35})
    for (const QFont::HintingPreference hinting : {QFont::PreferDefaultHinting, QFont::PreferNoHinting}) {
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        font.setHintingPreference(hinting);
        for (const QString &sentence : sentences) {
            for (const int lines : {2, 3}) {
                for (int width = 60; width <= 360; ++width) {
                    const QString shown = halvo_pluggable_ui::elideToLines(sentence, font, width, lines);
                    if (const QString fault = drawnPastItsRoom(shown, font, width, lines); !fault.isEmpty())
                        faults << u"%1 pt, hinting %2: "_qs.arg(points).arg(int(hinting)) + fault;
                }
            }
        }
    }
    EXPECT_EQ(faults.mid(0, 5), QStringList()) << faults.size() << " widths drawn past their lines";
}

// Outside text may hold any character. The ones Qt breaks a line at
// (U+2028, U+2029, VT, FF, NEL), a tab, which a label draws to the next tab
// stop, and other controls are drawn as their cut counted them: within the
// lines and the width, at every width.
TEST(TextFitsItsRoom, ControlCharactersAreDrawnWithinTheLines)
{
    const struct
    {
        const char *name;
        char16_t character;
    } cases[] = {
        {"line separator U+2028", 0x2028}, {"paragraph separator U+2029", 0x2029}, {"tab", 0x09},
        {"vertical tab", 0x0B},            {"form feed", 0x0C},                    {"next line U+0085", 0x85},
        {"C1 control U+0080", 0x80},       {"C1 control U+009B", 0x9B},            {"escape", 0x1B},
    };
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QChar at(c.character);
        const QString text = u"Acme Ops"_qs + at + u"Staging"_qs + at + at + u"cluster after three retries"_qs;
        QStringList faults;
        for (int width = 30; width <= 420; width += 3) {
            for (const int lines : {1, 2}) {
                const QString shown = lines == 1 ? halvo_pluggable_ui::elideLine(text, metrics, width)
                                                 : halvo_pluggable_ui::elideToLines(text, font, width, lines);
                if (const QString fault = drawnPastItsRoom(shown, font, width, lines); !fault.isEmpty())
                    faults << fault;
            }
        }
        EXPECT_EQ(faults.mid(0, 3), QStringList()) << faults.size() << " widths drawn past their lines";
        // Room for all: the words stay, apart.
        const QString whole = halvo_pluggable_ui::elideLine(text, metrics, 2000);
        EXPECT_TRUE(whole.startsWith(u"Acme Ops"_qs) && whole.endsWith(u"retries"_qs)) << whole.toStdString();
        EXPECT_FALSE(whole.contains(at)) << whole.toStdString();
    }
}

// A strip of chips that do not all fit shows at each edge past which chips
// lie a fade with an arrow; a click on it, the wheel and a chip taking the
// focus scroll the strip; where all chips fit no sign shows.
TEST(ChipStrip, ShowsWhereMoreChipsLieAndScrollsToThem)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *strip = new halvo_pluggable_ui::ChipStrip(&window);
    column->addWidget(strip);
    QList<QPushButton *> chips;
    for (const QString &name : {u"Nur wichtige"_qs, u"Terminal 12"_qs, u"Antwort 3"_qs, u"Upload 7"_qs,
                                u"Chat-Antwort 2"_qs, u"Screenshot 9"_qs}) {
        auto *chip = new QPushButton(name, strip->content());
        strip->addChip(chip);
        chips << chip;
    }
    const auto sign = [&](const char *name) {
        auto *fade = strip->findChild<QWidget *>(QString::fromLatin1(name));
        return fade && fade->isVisible();
    };
    window.resize(240, 80);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QApplication::processEvents();
    EXPECT_TRUE(strip->property("moreEnd").toBool());
    EXPECT_FALSE(strip->property("moreStart").toBool());
    EXPECT_TRUE(sign("chipStripMoreEnd"));
    EXPECT_FALSE(sign("chipStripMoreStart"));
    auto *end = strip->findChild<QWidget *>(u"chipStripMoreEnd"_qs);
    const QRect view = strip->viewport()->geometry();
    EXPECT_EQ(end->geometry().right(), view.right());
    EXPECT_EQ(end->geometry().height(), view.height());

    // The arrow scrolls on; the other edge then shows its sign.
    QTest::mouseClick(end, Qt::LeftButton, {}, end->rect().center());
    QApplication::processEvents();
    EXPECT_GT(strip->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(sign("chipStripMoreStart"));
    // The wheel scrolls sideways, to the end: no sign at the end then.
    QWheelEvent wheel(QPointF(20, 20), strip->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -2400),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &wheel);
    QApplication::processEvents();
    EXPECT_EQ(strip->horizontalScrollBar()->value(), strip->horizontalScrollBar()->maximum());
    EXPECT_FALSE(sign("chipStripMoreEnd"));
    // A chip taking the focus comes into view.
    chips.first()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(strip->horizontalScrollBar()->value(), 0);
    EXPECT_FALSE(sign("chipStripMoreStart"));

    // Wide enough for every chip: no sign.
    window.resize(1200, 80);
    QApplication::processEvents();
    EXPECT_FALSE(sign("chipStripMoreEnd"));
    EXPECT_FALSE(sign("chipStripMoreStart"));
    EXPECT_FALSE(strip->property("moreEnd").toBool());
}

// Tabs stay in their bar at any width, without scroll arrows: named where
// the names fit, cut (to no fewer than four letters), or as icons alone with
// the name as tooltip; the bar asks its column for no more than its icons.
TEST(FittingTabBar, TabsStayInsideTheBarAtAnyWidth)
{
    const QStringList names{u"Chat"_qs, u"Preview"_qs, u"Agents"_qs, u"Documents"_qs, u"TODOs"_qs, u"TMUX"_qs};
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new halvo_pluggable_ui::FittingTabBar(&column);
    bar->setExpanding(false);
    for (const QString &name : names)
        bar->addTab(halvo_pluggable_ui::materialQIcon(halvo_pluggable_ui::MaterialIcon("chat"), Qt::black, 18), name);
    layout->addWidget(bar);
    layout->addStretch(1);
    column.show();
    const auto tabsInside = [&] {
        QStringList beyond;
        for (int index = 0; index < bar->count(); ++index) {
            if (!bar->rect().contains(bar->tabRect(index)))
                beyond << bar->tabName(index);
        }
        return beyond;
    };
    // Wide, then narrower a few pixels at a time through where the names
    // are cut and where icons take their place, then wide again.
    QList<int> widths{900};
    for (int width = 440; width >= 280; width -= 5)
        widths << width;
    widths << 900;
    for (const int width : widths) {
        SCOPED_TRACE(width);
        column.resize(width, 100);
        QApplication::processEvents();
        EXPECT_EQ(tabsInside(), QStringList());
        EXPECT_EQ(testing::auditLayout(&column), QStringList());
        EXPECT_LE(column.minimumSizeHint().width(), 280);
        for (int index = 0; index < bar->count(); ++index) {
            EXPECT_EQ(bar->tabName(index), names[index]);
            if (bar->showsNames())
                EXPECT_FALSE(bar->tabText(index).isEmpty());
            else
                EXPECT_TRUE(bar->tabText(index).isEmpty() && bar->tabToolTip(index).contains(names[index]));
        }
        if (width == 900)
            EXPECT_TRUE(bar->showsNames());
        if (width == 280)
            EXPECT_FALSE(bar->showsNames());
    }
}

TEST(ConnectionTest, TestsTheWholeAddressAndAlwaysComesBack)
{
    struct Case
    {
        const char *typed;
        std::function<QCoro::Task<bool>(QString)> probe;
        std::optional<QString> probed; // what the probe was asked, if asked
        QString shown;                 // in the field afterwards
        QString result;
    };
    const auto answer = [](bool passed) {
        return [passed](QString) -> QCoro::Task<bool> { co_return passed; };
    };
    const auto throwing = [](QString) -> QCoro::Task<bool> {
        throw std::runtime_error("refused");
        co_return true;
    };
    const Case cases[] = {
        {" HTTPS://logs.example/ ", answer(true), u"https://logs.example"_qs, u"https://logs.example"_qs, u"Up"_qs},
        {"logs.example", answer(false), u"https://logs.example"_qs, u"https://logs.example"_qs, u"Failed"_qs},
        // A probe that throws fails the test; the button comes back.
        {"https://logs.example", throwing, u"https://logs.example"_qs, u"https://logs.example"_qs, u"Failed"_qs},
        // No address: nothing is asked, and the row says why.
        {"https://logs.example/?a=1", answer(true), std::nullopt, u"https://logs.example/?a=1"_qs,
         u"A server address cannot carry \"?\" or \"#\"."_qs},
        {"https:/logs.example", answer(true), std::nullopt, u"https:/logs.example"_qs,
         u"After \"https\" write \"://\", as in https://example.org."_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        QWidget dialog;
        auto *row = new QHBoxLayout(&dialog);
        auto *field = new QLineEdit(QString::fromUtf8(c.typed), &dialog);
        std::optional<QString> probed;
        auto *test = new ConnectionTest(
            ConnectionTestLook{u"testConnection"_qs, MaterialIcon("network_check"), u"testMark"_qs, u"Up"_qs, Qt::green,
                               Qt::red},
            field,
            [&probed, probe = c.probe](QString address) {
                probed = address;
                return probe(std::move(address));
            },
            row, &dialog);
        QCoro::Task<void> run = test->run();
        EXPECT_TRUE(run.isReady());
        EXPECT_EQ(probed, c.probed);
        EXPECT_EQ(field->text(), c.shown);
        EXPECT_FALSE(test->isTesting());
        EXPECT_TRUE(test->button()->isEnabled());
        EXPECT_EQ(test->button()->text(), u"Test Connection"_qs);
        EXPECT_EQ(dialog.findChild<WrappingText *>(u"testResult"_qs)->text(), c.result);
        EXPECT_EQ(test->result(), c.result == u"Up");
    }
}

// A message stands at the bottom of the window, but above a bar that keeps
// messages clear of it (the chat's input) where it would cover that bar.
TEST(MessageBar, StandsAboveTheBarsItWouldCover)
{
    struct Case
    {
        const char *name;
        QRect bar; // in the window of 800 x 600
        bool marked;
        bool shown;
        bool above; // the message stands above the bar
    };
    const Case cases[] = {
        {"a marked bar across the bottom", QRect(0, 540, 800, 60), true, true, true},
        {"a marked bar under the message's right end", QRect(560, 480, 240, 120), true, true, true},
        {"an unmarked bar", QRect(0, 540, 800, 60), false, true, false},
        {"a hidden marked bar", QRect(0, 540, 800, 60), true, false, false},
        {"a marked bar beside the message", QRect(0, 540, 100, 60), true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(800, 600);
        auto *bar = new QWidget(&window);
        bar->setGeometry(c.bar);
        bar->setVisible(c.shown);
        if (c.marked)
            keepMessagesClear(bar);
        window.show();
        MessageBar *message = MessageBar::show(&window, u"Approved: Router"_qs);
        ASSERT_TRUE(message);
        const QRect area = message->geometry();
        EXPECT_TRUE(window.rect().contains(area));
        if (c.above) {
            EXPECT_LT(area.bottom(), c.bar.top());
        } else {
            EXPECT_EQ(area.bottom(), window.height() - 16 - 1);
        }
    }
}

// A message stands clear of the page's controls wherever they are: a row of
// buttons across the foot ("Screenshot", "+ Neuer Post", "Post #1"), a
// field and buttons at the foot's middle, controls filling the foot but for
// one side. Buttons scrolled out of their list do not count.
TEST(MessageBar, StandsClearOfThePagesControls)
{
    struct Case
    {
        const char *name;
        QList<QRect> buttons; // in the window of 800 x 600
    };
    const Case cases[] = {
        {"a row of buttons across the foot",
         {QRect(16, 548, 160, 36), QRect(192, 548, 160, 36), QRect(368, 548, 120, 36), QRect(620, 548, 160, 36)}},
        {"a field and a button in the middle of the foot", {QRect(200, 560, 300, 32), QRect(510, 560, 90, 32)}},
        {"buttons up the foot", {QRect(0, 500, 800, 40), QRect(100, 556, 600, 40)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(800, 600);
        for (const QRect &at : c.buttons) {
            auto *button = new QPushButton(u"Post"_qs, &window);
            button->setGeometry(at);
        }
        // A list whose rows are scrolled out of view below the visible part.
        auto *list = new QScrollArea(&window);
        list->setGeometry(0, 0, 800, 300);
        auto *rows = new QWidget;
        rows->resize(780, 2000);
        auto *hidden = new QPushButton(u"Zeile"_qs, rows);
        hidden->setGeometry(0, 1500, 780, 40);
        list->setWidget(rows);
        window.show();
        QApplication::processEvents();
        MessageBar *message = MessageBar::show(&window, u"Post 2 gestartet, der Screenshot folgt"_qs);
        ASSERT_TRUE(message);
        const QRect area = message->geometry();
        EXPECT_TRUE(window.rect().contains(area));
        for (const QRect &button : c.buttons)
            EXPECT_FALSE(area.intersects(button)) << "over the button at " << button.x() << "," << button.y();
        EXPECT_GT(area.top(), 300) << "as low as it can stand";
    }
}

// A page's message stands in the page, beside the rail and the chat: at the
// page's foot in its middle, however the window is divided, also after the
// divider moved.
TEST(MessageBar, StandsInThePageItBelongsTo)
{
    QWidget window;
    window.resize(1280, 800);
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *rail = new QWidget;
    rail->setFixedWidth(220);
    auto *page = new QWidget;
    markAsMessageArea(page);
    auto *pageContent = new QLabel(u"Log Servers"_qs, page);
    auto *chat = new QWidget;
    chat->setFixedWidth(420);
    row->addWidget(rail);
    row->addWidget(page, 1);
    row->addWidget(chat);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();

    QPointer<MessageBar> message = MessageBar::show(pageContent, u"Could not reach the log server."_qs);
    for (int chatWidth : {420, 300}) {
        SCOPED_TRACE(chatWidth);
        chat->setFixedWidth(chatWidth);
        QApplication::processEvents();
        ASSERT_TRUE(message);
        const QRect pageRect(page->mapTo(&window, QPoint(0, 0)), page->size());
        EXPECT_TRUE(pageRect.contains(message->geometry()))
            << "the message at " << message->x() << ".." << message->geometry().right() << ", the page at "
            << pageRect.left() << ".." << pageRect.right();
        EXPECT_LE(std::abs(message->geometry().center().x() - pageRect.center().x()), 1) << "in the page's middle";
    }
    // A message of what stands outside any page takes the whole window.
    message = MessageBar::show(chat, u"Sent."_qs);
    ASSERT_TRUE(message);
    EXPECT_LE(std::abs(message->geometry().center().x() - window.rect().center().x()), 1);
}

// A page's message shows with its page: leaving it for another page of the
// room, or for a page pushed over the shell, takes it away, coming back
// brings it back, and it goes with its page. Each page keeps its own.
TEST(MessageBar, ShowsWithItsPageOnly)
{
    QWidget window;
    window.resize(1280, 800);
    // The sign-in gate's stack, the root navigator's pages over it, the
    // shell's room of pages beside the chat.
    auto *gate = new QStackedWidget;
    (new QVBoxLayout(&window))->addWidget(gate);
    auto *layers = new QStackedWidget;
    markAsMessageArea(layers);
    gate->addWidget(layers);
    auto *shell = new QWidget;
    auto *row = new QHBoxLayout(shell);
    auto *pages = new QStackedWidget;
    markAsMessageArea(pages);
    auto *chat = new QLabel(u"Chat"_qs);
    chat->setFixedWidth(300);
    row->addWidget(pages, 1);
    row->addWidget(chat);
    layers->addWidget(shell);
    auto *pushed = new QWidget;
    layers->addWidget(pushed);
    QPointer<QWidget> preferences = new QWidget;
    auto *save = new QPushButton(u"Speichern"_qs, preferences);
    auto *availability = new QWidget;
    setPageLanguage(availability, PageLanguage::english);
    auto *thursday = new QLabel(u"Thursday Start"_qs, availability);
    pages->addWidget(preferences);
    pages->addWidget(availability);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    const auto audit = [&] { return testing::auditLayout(&window).join(u'\n').toStdString(); };

    QPointer<MessageBar> failure = MessageBar::showFailure(save, u"Die Einstellungen wurden nicht gespeichert."_qs);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(MessageBar::current(save), failure);

    pages->setCurrentWidget(availability);
    QApplication::processEvents();
    ASSERT_TRUE(failure) << "a failure goes only when the user closes it or its page goes";
    EXPECT_FALSE(failure->isVisible()) << "the failure of the page left shows over the next";
    EXPECT_EQ(MessageBar::current(thursday), nullptr);
    EXPECT_EQ(audit().find("message over another page"), std::string::npos) << audit();
    // The page shown has its own message, which leaves the other's alone.
    QPointer<MessageBar> note = MessageBar::show(thursday, u"Saved."_qs, std::chrono::minutes(1));
    ASSERT_TRUE(note && failure);
    EXPECT_TRUE(note->isVisible());

    pages->setCurrentWidget(preferences);
    QApplication::processEvents();
    ASSERT_TRUE(failure && note);
    EXPECT_TRUE(failure->isVisible()) << "the failure did not come back with its page";
    EXPECT_FALSE(note->isVisible());
    const QRect pageRect(pages->mapTo(&window, QPoint(0, 0)), pages->size());
    EXPECT_TRUE(pageRect.contains(failure->geometry()));

    // A page pushed over the shell.
    layers->setCurrentWidget(pushed);
    QApplication::processEvents();
    EXPECT_FALSE(failure->isVisible());
    // The pushed page's own message goes with it as the user goes back.
    QPointer<MessageBar> pushedNote = MessageBar::show(pushed, u"Gespeichert."_qs, std::chrono::minutes(1));
    ASSERT_TRUE(pushedNote && failure);
    layers->setCurrentWidget(shell);
    QApplication::processEvents();
    EXPECT_TRUE(failure->isVisible());
    EXPECT_TRUE(!pushedNote || !pushedNote->isVisible()) << "the pushed page's message stayed over the shell";
    pages->setCurrentWidget(availability);
    QApplication::processEvents();
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    // A bar the code hid stays hidden when its page comes back.
    note->hide();
    pages->setCurrentWidget(preferences);
    pages->setCurrentWidget(availability);
    QApplication::processEvents();
    EXPECT_FALSE(note->isVisible());

    delete preferences;
    QApplication::processEvents();
    EXPECT_TRUE(!failure || !failure->isVisible()) << "the failure outlived its page";
}

// A page that puts a control where a shown message stands (a card that
// comes, a list that grows) finds the message gone from over it.
TEST(MessageBar, MovesAsideForAControlThatComesUnderIt)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<MessageBar> message = MessageBar::show(&window, u"Post 2 gestartet …"_qs, std::chrono::minutes(1));
    ASSERT_TRUE(message);
    const QRect placed = message->geometry();
    auto *card = new QPushButton(u"Neu"_qs, &window);
    card->setGeometry(placed.adjusted(-8, -8, 8, 8));
    card->show();
    message->raise();
    EXPECT_TRUE(testing::waitUntil([&] { return message && !message->geometry().intersects(card->geometry()); },
                          std::chrono::seconds(5)))
        << "still over the button at " << card->x() << "," << card->y();
    EXPECT_TRUE(window.rect().contains(message->geometry()));
}

// Where the page's controls leave no place at the bottom, a message never
// moves the window's content: every widget keeps its place while it shows,
// also through a resize. It takes free room elsewhere (the title of the
// page's bar) or, where none is, lies over the fewest controls away from
// the pointer and goes when the pointer comes onto it.
TEST(MessageBar, NeverMovesTheContentWhereNoPlaceIsFree)
{
    struct Case
    {
        const char *name;
        bool titleBar;   // a bar with a title and a button above the cards
        bool coversNone; // room is free somewhere
    };
    const Case cases[] = {
        {"cards that open on a click fill the page under its bar", true, true},
        {"buttons fill the whole window", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (c.titleBar) {
            auto *bar = new QFrame;
            bar->setFixedHeight(56);
            auto *row = new QHBoxLayout(bar);
            row->addWidget(new QLabel(u"Statistik"_qs), 1);
            row->addWidget(new QPushButton(u"Aktualisieren"_qs));
            column->addWidget(bar);
        }
        auto *grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        for (int i = 0; i < 9; ++i) {
            QWidget *control = nullptr;
            if (c.titleBar) {
                auto *card = new QFrame;
                card->setObjectName(u"statCard"_qs);
                card->setCursor(Qt::PointingHandCursor);
                control = card;
            } else {
                auto *button = new QPushButton(u"Post %1"_qs.arg(i));
                button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
                control = button;
            }
            grid->addWidget(control, i / 3, i % 3);
        }
        column->addLayout(grid, 1);
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The pointer rests on the middle of the window's foot.
        const QPoint pointer(400, 580);
        QCursor::setPos(window.mapToGlobal(pointer));
        QApplication::processEvents();
        const auto places = [&window] {
            QList<QRect> rects;
            for (const QWidget *widget : window.findChildren<QWidget *>()) {
                if (!qobject_cast<const MessageBar *>(widget) && !qobject_cast<const MessageBar *>(widget->parentWidget()))
                    rects << QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
            }
            return rects;
        };
        const QList<QRect> before = places();
        QPointer<MessageBar> message = MessageBar::show(&window, u"Post 2 gestartet …"_qs, std::chrono::minutes(1));
        ASSERT_TRUE(message);
        QApplication::processEvents();
        EXPECT_EQ(places(), before);
        EXPECT_TRUE(window.rect().contains(message->geometry()));
        EXPECT_FALSE(message->geometry().contains(pointer));
        const QList<QRect> controls = controlRectsUnder(&window);
        const bool covers = std::any_of(controls.cbegin(), controls.cend(),
                                        [&](const QRect &control) { return control.intersects(message->geometry()); });
        EXPECT_EQ(covers, !c.coversNone);
        // A resize while it shows lays the content out as without it.
        window.resize(900, 700);
        QApplication::processEvents();
        const QList<QRect> resized = places();
        EXPECT_TRUE(window.rect().contains(message->geometry()));
        if (c.coversNone) {
            delete message;
            QApplication::processEvents();
            EXPECT_EQ(places(), resized);
        } else {
            // Lying over controls, it makes way for the pointer.
            QTest::mouseMove(&window, message->geometry().center());
            EXPECT_TRUE(testing::waitUntil([&] { return !message; }));
            EXPECT_EQ(places(), resized);
        }
    }
}

// A copy of a selection (Ctrl+C or the menu's Copy) gives the text as it
// reads: the invisible break hints of long words left out, paragraphs on
// lines of their own, no-break spaces as spaces.
TEST(MarkdownView, ACopyOfTheSelectionIsTheTextAsItReads)
{
    const QString address = u"https://example.org/a/very/long/path/that/wraps/anywhere/in/a/narrow/bubble"_qs;
    MarkdownView view(u"First paragraph.\n\nSecond\u00a0one with "_qs + address);
    view.setSelectable(true);
    view.resize(220, 400);
    view.show();
    ASSERT_EQ(view.textFormat(), Qt::RichText);
    QTextDocument shown;
    shown.setHtml(view.text());
    view.setSelection(0, shown.characterCount() - 1);
    ASSERT_TRUE(view.hasSelectedText());
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"First paragraph.\nSecond one with "_qs + address);
}

// A message that shows by a field moves no control: the check finds a
// control that a plain label pushes down (the planted fault), and none
// where the label keeps its room, the kit's http warning and connection
// test row among them.
TEST(MessageRoom, AMessageShownMovesNoControl)
{
    struct Case
    {
        const char *name;
        bool keepsRoom;
        std::function<QWidget *(QLineEdit *address, QVBoxLayout *column, QWidget *parent)> make;
        std::function<void(QWidget *message, QLineEdit *address)> show;
        std::function<void(QWidget *message, QLineEdit *address)> hide;
    };
    const auto plainError = [](QLineEdit *, QVBoxLayout *column, QWidget *parent) -> QWidget * {
        auto *error = new QLabel(parent);
        error->setWordWrap(true);
        error->hide();
        column->addWidget(error);
        return error;
    };
    const auto showError = [](QWidget *message, QLineEdit *) {
        static_cast<QLabel *>(message)->setText(u"The address names no host."_qs);
        message->show();
    };
    const auto hideError = [](QWidget *message, QLineEdit *) { message->hide(); };
    const auto testRow = [](QLineEdit *address, QVBoxLayout *column, QWidget *parent) -> QWidget * {
        auto *row = new QHBoxLayout;
        new ConnectionTest(ConnectionTestLook{u"test"_qs, MaterialIcon("check"), {}, u"Connected"_qs, Qt::darkGreen,
                                              Qt::red},
                           address, [](QString) -> QCoro::Task<bool> { co_return true; }, row, parent);
        column->addLayout(row);
        return parent->findChild<QWidget *>(u"testResult"_qs);
    };
    const auto refusing = [](const QString &typed) {
        return [typed](QWidget *message, QLineEdit *address) {
            address->setText(typed);
            message->parent()->findChild<ConnectionTest *>()->takeAddress();
        };
    };
    const auto typeOn = [](QWidget *, QLineEdit *address) { QTest::keyClick(address, Qt::Key_X); };
    const Case cases[] = {
        {"a plain label (planted)", false, plainError, showError, hideError},
        {"a label keeping its room", true,
         [&](QLineEdit *a, QVBoxLayout *c, QWidget *p) {
             QWidget *error = plainError(a, c, p);
             keepMessageRoom(error);
             return error;
         },
         showError, hideError},
        {"the http warning", true,
         [](QLineEdit *address, QVBoxLayout *column, QWidget *parent) -> QWidget * {
             QWidget *warning = makePlainHttpWarning(address, parent);
             column->addWidget(warning);
             return warning;
         },
         [](QWidget *, QLineEdit *address) { address->setText(u"http://10.0.0.5"_qs); },
         [](QWidget *, QLineEdit *address) { address->setText(u"https://10.0.0.5"_qs); }},
        {"the connection test's row", true, testRow, refusing(u"https:/vault"_qs), typeOn},
        // Its longest refusal runs over more than one line: the row keeps
        // the room of that one.
        {"the connection test's row refusing a user name", true, testRow,
         refusing(u"https://ops@vault-backup.internal.halvo.example.org"_qs), typeOn},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget dialog;
        auto *column = new QVBoxLayout(&dialog);
        auto *address = new QLineEdit(u"https://10.0.0.5"_qs, &dialog);
        column->addWidget(address);
        QWidget *message = c.make(address, column, &dialog);
        column->addWidget(new QLineEdit(&dialog));
        column->addWidget(new QPushButton(u"Confirm"_qs, &dialog));
        column->addStretch(1);
        dialog.resize(420, 400);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        const auto before = testing::controlPlaces(&dialog);
        c.show(message, address);
        QCoreApplication::processEvents();
        ASSERT_TRUE(message->isVisible());
        EXPECT_EQ(testing::controlsMoved(before, testing::controlPlaces(&dialog)).isEmpty(), c.keepsRoom)
            << testing::controlsMoved(before, testing::controlPlaces(&dialog)).join(u"; "_qs).toStdString();
        c.hide(message, address);
        QCoreApplication::processEvents();
        EXPECT_FALSE(message->isVisible()) << "the message stays once the field changed";
    }
}

// A failure stays until the user closes it: a message beside it that goes
// by itself is gone while the failure still stands, marked as a failure
// and with a close button in the page's language, clear of the page's
// buttons; its close button takes it away.
TEST(MessageBar, AFailureStaysUntilTheUserClosesIt)
{
    for (const auto &[language, close] : {std::pair{PageLanguage::german, u"Schließen"_qs},
                                          std::pair{PageLanguage::english, u"Close"_qs}}) {
        SCOPED_TRACE(close.toStdString());
        QWidget failing;
        QWidget passing;
        for (QWidget *window : {&failing, &passing}) {
            window->resize(800, 600);
            setPageLanguage(window, language);
            window->show();
        }
        auto *button = new QPushButton(u"Speichern"_qs, &failing);
        button->setGeometry(200, 548, 400, 40);
        button->show();
        QPointer<MessageBar> failure = MessageBar::showFailure(&failing, u"Speichern fehlgeschlagen."_qs);
        // Shown after the failure, for as long as a message shows.
        QPointer<MessageBar> note = MessageBar::show(&passing, u"Kopiert."_qs);
        ASSERT_TRUE(failure && note);
        ASSERT_TRUE(testing::waitUntil([&] { return !note; }));
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->isVisible());
        EXPECT_TRUE(isFailureDisplay(failure));
        EXPECT_FALSE(failure->geometry().intersects(button->geometry()));
        auto *closeButton = failure->findChild<QToolButton *>(u"messageBarClose"_qs);
        ASSERT_TRUE(closeButton);
        EXPECT_EQ(closeButton->accessibleName(), close);
        EXPECT_TRUE(failure->geometry().contains(closeButton->geometry().translated(failure->pos())));
        QTest::mouseClick(closeButton, Qt::LeftButton);
        EXPECT_TRUE(!failure || !failure->isVisible());
        EXPECT_EQ(MessageBar::current(&failing), nullptr);
    }
}

// A failed load's retry button speaks the page's language, also when the
// view was made before it was placed on the page.
TEST(LoadStateView, TheRetryButtonFollowsThePagesLanguage)
{
    for (const auto &[language, retry] : {std::pair{PageLanguage::german, u"Erneut versuchen"_qs},
                                          std::pair{PageLanguage::english, u"Try again"_qs}}) {
        QWidget page;
        setPageLanguage(&page, language);
        auto *state = new LoadStateView(new QWidget, {u"Nichts da."_qs, std::nullopt, {}, std::nullopt});
        (new QVBoxLayout(&page))->addWidget(state);
        page.show();
        state->showError(u"Der Dienst ist gerade nicht erreichbar."_qs);
        EXPECT_EQ(state->findChild<QPushButton *>(u"retryButton"_qs)->text(), retry);
    }
}

// A short list in a card is as tall as its rows: the failure's and the empty
// state's taller pages do not stretch it, and a failure shown later still
// gets its room.
TEST(LoadStateView, IsAsTallAsTheStateItShows)
{
    QWidget card;
    auto *column = new QVBoxLayout(&card);
    auto *rows = new QWidget;
    auto *rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    auto *row = new QLabel(u"https://hooks.example/feedback"_qs);
    rowColumn->addWidget(row);
    auto *state = new LoadStateView(rows, {u"No webhooks configured"_qs, MaterialIcon("link"), u"Add"_qs, std::nullopt});
    column->addWidget(state);
    column->addStretch(1);
    card.resize(480, 600);
    card.show();
    state->showContent();
    QCoreApplication::processEvents();
    EXPECT_LE(state->height(), row->sizeHint().height() + 8) << "a one-row list is stretched to its failure's height";
    state->showError(u"Could not load the webhooks. The connection was refused."_qs);
    QCoreApplication::processEvents();
    const QWidget *failure = state->currentWidget();
    EXPECT_GE(state->height(), failure->minimumSizeHint().height()) << "the failure is squeezed";
}
