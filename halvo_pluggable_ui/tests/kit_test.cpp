#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/core/markdown_html.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QProxyStyle>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_NE(QFontInfo(materialIconFont(24)).family(), QString());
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

namespace {

QString fixture(const char *name)
{
    QFile file(QStringLiteral(HALVO_PLUGGABLE_UI_FIXTURES "/markdown/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Records the longest time between two turns of the event loop.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

// Open: rendering runs on a worker, but laying out the largest texts that
// are shown plain (96-128 KB) still holds the window for up to seconds in
// the sanitizer build. Enabled again once long plain texts lay out lazily.
TEST(MarkdownView, DISABLED_SlowInputsNeverStallTheWindow)
{
    struct Case
    {
        const char *file;
        qsizetype prefix; // 0: the whole file
        bool markup;      // shown as markup once rendered
    };
    // Each of these takes the markdown library seconds to a minute as it
    // stands; cut short they still take long, but on a worker.
    const Case cases[] = {
        {"slow_autolink_www_x16000.md", 0, false},
        {"slow_image_brackets_x16000.md", 0, false},
        {"slow_nested_quotes_x32000.md", 0, false},
        {"slow_table_1000cols_1000rows.md", 0, true},
        {"slow_table_pipes_x16000.md", 0, true},
        {"slow_autolink_www_x16000.md", 24 * 1024, true},
        {"slow_nested_quotes_x32000.md", 16 * 1024, false},
    };
    // The views sit in a scrolled column, as in the chat: unwrapped, the
    // largest texts are far larger than any window may be.
    QScrollArea window;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    window.setWidget(content);
    window.setWidgetResizable(true);
    window.resize(420, 600);
    window.show();
    QList<QPointer<MarkdownView>> views;

    StallMeter meter;
    for (const Case &c : cases) {
        QString text = fixture(c.file);
        ASSERT_FALSE(text.isEmpty()) << c.file;
        if (c.prefix > 0)
            text.truncate(c.prefix);
        // Each view arrives as a message would, from the event loop.
        QTimer::singleShot(0, &window, [&, text] {
            auto *view = new MarkdownView(text, content);
            column->addWidget(view);
            views.append(view);
        });
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 120'000
           && (views.size() < qsizetype(std::size(cases))
               || !std::all_of(views.begin(), views.end(), [](const auto &v) { return v->isRendered(); }))) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    EXPECT_LE(meter.longestMs(), 50);
    ASSERT_EQ(views.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        ASSERT_TRUE(views[i]->isRendered());
        EXPECT_EQ(views[i]->showsMarkup(), cases[i].markup);
    }
}

TEST(MarkdownView, ShowsTheTextUntilTheRenderingArrivesAndDropsLateResults)
{
    const QString slow = fixture("slow_autolink_www_x16000.md").left(20 * 1024);
    {
        // Gone before its rendering arrives: the result is dropped.
        MarkdownView gone(slow + u" x"_qs);
        EXPECT_FALSE(gone.isRendered());
        EXPECT_EQ(gone.textFormat(), Qt::PlainText);
    }
    // Longer texts render on a worker; short ones where they are shown.
    const QString padding = u"\n\n"_qs + QString(MarkdownLimits::inlineSourceBytes, u'a');
    const QString source = u"**bold** [x](https://example.org)"_qs + padding;
    MarkdownView view(source);
    EXPECT_EQ(view.textFormat(), Qt::PlainText);
    EXPECT_EQ(view.text(), source);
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
