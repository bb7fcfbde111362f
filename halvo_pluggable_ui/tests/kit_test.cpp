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
#include <QTextBrowser>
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
#include <ctime>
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
    // The longest stretch of work the UI thread did without turning its
    // event loop, in CPU time of that thread: a busy machine running other
    // tests beside this one does not count against the window.
    StallMeter()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = threadCpuMs();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_last = threadCpuMs();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    static qint64 threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
    }

    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace

TEST(MarkdownView, SlowInputsNeverStallTheWindow)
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
    // largest texts are far larger than any window may be. Answers the
    // longest stall; `round` makes the texts new to the rendering cache.
    const auto showAll = [&](int round) -> qint64 {
        QScrollArea window;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        window.setWidget(content);
        window.setWidgetResizable(true);
        window.resize(420, 600);
        window.show();
        // The first paint of a window (fonts, style) is not the views' doing.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QList<QPointer<MarkdownView>> views;

        StallMeter meter;
        int arrival = 0;
        for (const Case &c : cases) {
            QString text = fixture(c.file);
            EXPECT_FALSE(text.isEmpty()) << c.file;
            if (c.prefix > 0)
                text.truncate(c.prefix);
            text.prepend(QString::number(round) + u"\n\n"_qs);
            // Each view arrives as a message would, one after the other from
            // the event loop. (A whole page of long messages at once is the
            // list's business: it builds only the rows in view.)
            QTimer::singleShot(100 * arrival++, &window, [&, text] {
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
        EXPECT_EQ(views.size(), qsizetype(std::size(cases)));
        for (qsizetype i = 0; i < views.size(); ++i) {
            SCOPED_TRACE(cases[i].file);
            EXPECT_TRUE(views[i]->isRendered());
            EXPECT_EQ(views[i]->showsMarkup(), cases[i].markup);
        }
        return meter.longestMs();
    };
    // A stall that the views cause shows in every round; other programs on a
    // busy machine can slow one round down, so the best of three counts.
    qint64 best = showAll(0);
    for (int round = 1; round < 3 && best > 50; ++round)
        best = std::min(best, showAll(round));
    EXPECT_LE(best, 50);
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
    EXPECT_LT(view->text().size(), 2 * MarkdownLimits::maxShownChars);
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
