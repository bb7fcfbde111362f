#include "halvo_pluggable_ui/documents/diagram_renderer.h"
#include "halvo_pluggable_ui/views/documents/code_blocks.h"
#include "halvo_pluggable_ui/views/documents/markdown_with_toc.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/lazy_column.h"
#include "halvo_pluggable_ui/views/kit/long_press_claim.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_http_service.h"
#include "testing/page_state.h"
#include "testing/run_task.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

#include <stdexcept>

using namespace halvo_pluggable_ui;

namespace {

const QDateTime kT1(QDate(2025, 3, 7), QTime(9, 5), Qt::UTC);

DocComment comment(const QString &id, const QString &text, int minutes)
{
    const QDateTime at = kT1.addSecs(minutes * 60);
    return DocComment{id, text, at, at};
}

QByteArray diagramPng()
{
    QImage image(320, 160, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x33, 0x55, 0x99), 2));
    painter.setBrush(QColor(0xE8, 0xEE, 0xFA));
    painter.drawRoundedRect(QRect(16, 56, 96, 48), 6, 6);
    painter.drawRoundedRect(QRect(208, 56, 96, 48), 6, 6);
    painter.drawLine(112, 80, 208, 80);
    painter.drawLine(198, 74, 208, 80);
    painter.drawLine(198, 86, 208, 80);
    painter.drawText(QRect(16, 56, 96, 48), Qt::AlignCenter, u"Entwurf"_qs);
    painter.drawText(QRect(208, 56, 96, 48), Qt::AlignCenter, u"Freigabe"_qs);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Serves the PNG for every diagram address, or an error.
void serveDiagrams(testing::FakeHttpService &service, bool working)
{
    const QByteArray png = diagramPng();
    service.onAny([png, working](const testing::RecordedRequest &request) {
        if (!working || !request.path.startsWith(u"/img/"_qs))
            return testing::ScriptedReply::text("renderer down", 502);
        testing::ScriptedReply reply;
        reply.headers = {{"Content-Type", "image/png"}};
        reply.body = png;
        return reply;
    });
}

class MarkdownWithTocTest : public ::testing::Test
{
protected:
    void SetUp() override { applyTheme(*qApp, ThemeMode::Light); }

    MarkdownWithToc *show(const QString &markdown, MarkdownWithTocOptions options = {}, QSize size = {800, 600})
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(size);
        auto *column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(0, 0, 0, 0);
        auto *view = new MarkdownWithToc(markdown, std::move(options), m_window.get());
        column->addWidget(view);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        QApplication::processEvents();
        return view;
    }

    static QWidget *sectionText(MarkdownWithToc *view, int index)
    {
        QWidget *section = view->sectionWidget(index);
        return section ? section->findChild<QLabel *>() : nullptr;
    }

    static QList<QLabel *> commentTexts(BottomSheet *sheet)
    {
        return sheet->content()->findChildren<QLabel *>(u"commentText"_qs);
    }

    std::unique_ptr<QWidget> m_window;
};

TEST_F(MarkdownWithTocTest, TocButtonFromTwoHeadings)
{
    const std::pair<const char *, bool> cases[] = {
        {"# Eins\ntext", false},
        {"Vorwort\n# Eins\n```\n# kein Titel\n```", false},
        {"# Eins\n### Zwei", true},
    };
    for (const auto &[markdown, shown] : cases) {
        SCOPED_TRACE(markdown);
        MarkdownWithToc *view = show(QString::fromUtf8(markdown));
        auto *button = view->findChild<QToolButton *>(u"markdown-toc-fab"_qs);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isVisible(), shown);
        EXPECT_EQ(button->toolTip(), u"Inhaltsverzeichnis"_qs);
    }
}

TEST_F(MarkdownWithTocTest, LongDocumentBuildsWhatIsInViewAndJumps)
{
    QString markdown;
    for (int i = 0; i < 3000; ++i)
        markdown += u"## Kapitel %1\n\nAbsatz %1 mit etwas Text.\n\n"_qs.arg(i);
    MarkdownWithToc *view = show(markdown);
    ASSERT_EQ(view->sections().size(), 3000);
    EXPECT_LT(view->list()->builtItems().size(), 60);
    EXPECT_TRUE(view->sectionWidget(0));
    EXPECT_FALSE(view->sectionWidget(2000));

    // The table of contents lists every heading and jumps to its section.
    view->openToc();
    BottomSheet *sheet = view->openSheet();
    ASSERT_TRUE(sheet);
    auto *list = sheet->content()->findChild<QAbstractItemView *>(u"tocList"_qs);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->model()->rowCount(), 3000);
    const QModelIndex row = list->model()->index(2000, 0);
    list->scrollTo(row);
    QApplication::processEvents();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    ASSERT_TRUE(testing::waitUntil([&] { return !view->openSheet(); }));
    // The scroll animation lands the section at the top of the view (4 % down;
    // under load a late measurement can leave it at the very top).
    const auto landed = [&] {
        QWidget *target = view->sectionWidget(2000);
        return target && target->y() >= -3 && target->y() <= view->list()->viewport()->height() * 0.04 + 3;
    };
    EXPECT_TRUE(testing::waitUntil(landed));
    QWidget *target = view->sectionWidget(2000);
    EXPECT_LT(view->list()->builtItems().size(), 120);

    // The same text is not parsed again: the built section stays.
    view->setMarkdown(QString(markdown));
    EXPECT_EQ(view->sectionWidget(2000), target);
    view->setMarkdown(u"# Neu\n## Zwei"_qs);
    EXPECT_EQ(view->sections().size(), 2);
    EXPECT_EQ(view->sections().at(1).anchor, u"zwei"_qs);
}

TEST_F(MarkdownWithTocTest, GesturesSelectionBadgesAndClaimedLongPress)
{
    const QString markdown = u"# Alpha\nText alpha\n# Beta\nText beta"_qs;
    QList<std::pair<QString, QString>> toggled;
    MarkdownWithTocOptions options;
    options.onToggleSection = [&](const QString &anchor, const QString &excerpt) { toggled.append({anchor, excerpt}); };
    options.comments = {{u"beta"_qs, {comment(u"c_1"_qs, u"eins"_qs, 0), comment(u"c_2"_qs, u"zwei"_qs, 1)}},
                        {u"alpha"_qs, {comment(u"c_3"_qs, u"drei"_qs, 2)}}};
    MarkdownWithToc *view = show(markdown, options);
    LongPressClaimListener claims(m_window.get());
    int claimed = 0;
    QObject::connect(&claims, &LongPressClaimListener::claimed, [&] { ++claimed; });

    QWidget *alpha = sectionText(view, 0);
    ASSERT_TRUE(alpha);
    QTest::mouseDClick(alpha, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_EQ(toggled[0], std::pair(u"alpha"_qs, u"Alpha — Text alpha"_qs));

    // Without onAddComment: no sheet from a long press or a badge.
    auto *badge = view->sectionWidget(1)->findChild<QWidget *>(u"commentBadge"_qs);
    ASSERT_TRUE(badge && badge->isVisible());
    QTest::mouseClick(badge, Qt::LeftButton);
    QTest::mousePress(alpha, Qt::LeftButton, {}, QPoint(5, 5));
    // Held, it waits for no long press.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(view->isLongPressPending());
    QTest::mouseRelease(alpha, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(view->openSheet());
    EXPECT_EQ(claimed, 0);

    // With it: the long press is claimed and opens the section's comments.
    options.onAddComment = [](QString, QString text) -> QCoro::Task<DocComment> {
        co_return comment(u"c_9"_qs, text, 9);
    };
    options.selectedAnchors = {u"beta"_qs};
    view->setOptions(options);
    QTest::mousePress(alpha, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(testing::waitUntil([&] { return view->openSheet() != nullptr; }));
    QTest::mouseRelease(alpha, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(claimed, 1);
    ASSERT_EQ(commentTexts(view->openSheet()).size(), 1);
    EXPECT_EQ(commentTexts(view->openSheet())[0]->text(), u"drei"_qs);
    view->openSheet()->close();
    // A press that moves is no long press.
    QTest::mousePress(alpha, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(alpha, QPoint(60, 5));
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(view->isLongPressPending());
    QTest::mouseRelease(alpha, Qt::LeftButton, {}, QPoint(60, 5));
    EXPECT_EQ(claimed, 1);
}

TEST_F(MarkdownWithTocTest, CommentSheetSavesEditsDeletesAndKeepsFailures)
{
    int added = 0;
    bool failNext = false;
    QList<QString> updated;
    QList<QString> deleted;
    MarkdownWithTocOptions options;
    options.comments = {{u"beta"_qs, {comment(u"c_1"_qs, u"älter"_qs, 0), comment(u"c_2"_qs, u"neuer"_qs, 5)}}};
    options.onAddComment = [&](QString, QString text) -> QCoro::Task<DocComment> {
        if (failNext)
            throw std::runtime_error("Speichern fehlgeschlagen");
        ++added;
        co_return comment(u"c_new"_qs, text, 10);
    };
    options.onUpdateComment = [&](QString, QString id, QString text) -> QCoro::Task<DocComment> {
        updated.append(id + u'=' + text);
        co_return comment(id, text, 20);
    };
    options.onDeleteComment = [&](QString, QString id) -> QCoro::Task<void> {
        deleted.append(id);
        co_return;
    };
    MarkdownWithToc *view = show(u"# Alpha\na\n# Beta\nb"_qs, options);
    view->openCommentSheet(1);
    BottomSheet *sheet = view->openSheet();
    ASSERT_TRUE(sheet);
    auto *input = sheet->content()->findChild<QPlainTextEdit *>(u"commentInput"_qs);
    auto *save = sheet->content()->findChild<QPushButton *>(u"saveComment"_qs);
    auto *error = sheet->content()->findChild<QLabel *>(u"commentError"_qs);
    ASSERT_TRUE(input && save && error);
    auto texts = [&] {
        QStringList out;
        for (QLabel *label : commentTexts(sheet))
            out << label->text();
        return out;
    };
    EXPECT_EQ(texts(), (QStringList{u"neuer"_qs, u"älter"_qs}));
    EXPECT_EQ(input->placeholderText(), u"Kommentar zur Sektion …"_qs);

    input->setPlainText(u"   "_qs);
    save->click();
    QApplication::processEvents();
    EXPECT_EQ(added, 0);

    input->setPlainText(u"  Neu  "_qs);
    save->click();
    ASSERT_TRUE(testing::waitUntil([&] { return texts().size() == 3; }));
    EXPECT_EQ(texts().first(), u"Neu"_qs);
    EXPECT_TRUE(input->toPlainText().isEmpty());

    failNext = true;
    input->setPlainText(u"geht nicht"_qs);
    save->click();
    ASSERT_TRUE(testing::waitUntil([&] { return error->isVisible(); }));
    // The failure in words; its own text goes to the log.
    EXPECT_EQ(error->text(), u"Ein unerwarteter Fehler ist aufgetreten."_qs);
    EXPECT_EQ(input->toPlainText(), u"geht nicht"_qs);
    EXPECT_TRUE(save->isEnabled());

    // Editing the oldest comment moves it to the top.
    input->clear();
    auto edits = sheet->content()->findChildren<QToolButton *>(u"editComment"_qs);
    ASSERT_EQ(edits.size(), 3);
    edits.last()->click();
    EXPECT_EQ(input->toPlainText(), u"älter"_qs);
    EXPECT_EQ(save->text(), u"Übernehmen"_qs);
    input->setPlainText(u"geändert"_qs);
    save->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !updated.isEmpty(); }));
    ASSERT_TRUE(testing::waitUntil([&] { return texts().first() == u"geändert"_qs; }));
    EXPECT_EQ(updated, QList<QString>{u"c_1=geändert"_qs});
    EXPECT_EQ(save->text(), u"Speichern"_qs);

    auto deletes = sheet->content()->findChildren<QToolButton *>(u"deleteComment"_qs);
    ASSERT_EQ(deletes.size(), 3);
    deletes.first()->click();
    ASSERT_TRUE(testing::waitUntil([&] { return texts().size() == 2; }));
    EXPECT_EQ(deleted, QList<QString>{u"c_1"_qs});

    // Cancel outside edit mode closes the sheet.
    sheet->content()->findChild<QPushButton *>(u"cancelComment"_qs)->click();
    EXPECT_TRUE(testing::waitUntil([&] { return !view->openSheet(); }));
}

TEST_F(MarkdownWithTocTest, DiagramAndCodeBlocks)
{
    testing::FakeHttpService service;
    QNetworkAccessManager nam;
    platform::FakeClipboard clipboard;
    const QString markdown = u"# Bild\n```mermaid\ngraph LR\n  A-->B\n```\n```Mermaid\nx\n```\n```python\nprint(1)\n```\n"
                             u"```\nohne Sprache\n```"_qs;

    for (const bool working : {true, false}) {
        SCOPED_TRACE(working ? "renderer answers" : "renderer fails");
        serveDiagrams(service, working);
        service.clearRequests();
        DiagramRenderer renderer(nam, service.baseUrl());
        MarkdownWithTocOptions options;
        options.blocks = {&renderer, &clipboard};
        MarkdownWithToc *view = show(markdown, options);
        QWidget *section = view->sectionWidget(0);
        ASSERT_TRUE(section);
        const auto diagrams = section->findChildren<MermaidBlock *>();
        ASSERT_EQ(diagrams.size(), 1);
        // "Mermaid" and "python" are code boxes; the block without a language
        // stays in the markdown.
        EXPECT_EQ(section->findChildren<QWidget *>(u"codeBlock"_qs).size(), 2);
        MermaidBlock *diagram = diagrams.first();
        // What shows while it renders speaks the page's language too.
        EXPECT_EQ(diagram->findChild<QLabel *>(u"diagramLoading"_qs)->text(), u"Diagramm wird gezeichnet …"_qs);
        ASSERT_TRUE(testing::waitUntil([&] { return diagram->shows() != MermaidBlock::Shows::Loading; }));
        EXPECT_EQ(diagram->imageUrl().query(), u"type=png"_qs);
        EXPECT_EQ(service.lastRequest()->rawPath,
                  u"/img/"_qs + QString::fromLatin1(QByteArray("graph LR\n  A-->B").toBase64(QByteArray::Base64UrlEncoding)));
        if (working) {
            EXPECT_EQ(diagram->shows(), MermaidBlock::Shows::Image);
            // Full screen: a page of its own with the same image, closed by
            // its close button.
            diagram->findChild<QToolButton *>(u"diagramFullscreenButton"_qs)->click();
            QWidget *page = nullptr;
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->objectName() == u"diagramFullscreen"_qs && top->isVisible())
                    page = top;
            }
            ASSERT_TRUE(page);
            // Named in the page's language (German here).
            EXPECT_EQ(page->windowTitle(), u"Diagramm"_qs);
            EXPECT_TRUE(testing::waitUntil([&] { return page->findChild<QWidget *>(u"zoomableImage"_qs); }));
            page->findChild<QToolButton *>(u"closeDiagram"_qs)->click();
            EXPECT_FALSE(page->isVisible());
            continue;
        }
        EXPECT_EQ(diagram->shows(), MermaidBlock::Shows::Failed);
        // The failure speaks the language of the page the document is on.
        const auto labelTexts = [&] {
            QStringList texts;
            for (QLabel *label : diagram->findChildren<QLabel *>())
                texts << label->text();
            return texts;
        };
        EXPECT_TRUE(labelTexts().contains(u"Das Diagramm konnte nicht dargestellt werden."_qs)) << labelTexts().join(u'|').toStdString();
        EXPECT_TRUE(labelTexts().contains(u"Für den Quelltext auf das Code-Symbol tippen."_qs));
        setPageLanguage(view, PageLanguage::english);
        diagram->hide();
        diagram->show();
        EXPECT_TRUE(labelTexts().contains(u"Diagram render failed."_qs)) << labelTexts().join(u'|').toStdString();
        EXPECT_TRUE(labelTexts().contains(u"Tap code-icon to view source."_qs));
        EXPECT_EQ(diagram->findChild<QToolButton *>(u"diagramSourceButton"_qs)->toolTip(), u"Source"_qs);
        // Full screen says the failure too, in place of a spinner that would
        // turn for ever.
        diagram->findChild<QToolButton *>(u"diagramFullscreenButton"_qs)->click();
        QWidget *page = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() == u"diagramFullscreen"_qs && top->isVisible())
                page = top;
        }
        ASSERT_TRUE(page);
        QLabel *failed = nullptr;
        ASSERT_TRUE(testing::waitUntil([&] {
            failed = page->findChild<QLabel *>(u"diagramFullscreenFailed"_qs);
            return failed && failed->isVisible();
        }));
        EXPECT_EQ(failed->text(), u"Diagram render failed."_qs);
        EXPECT_EQ(page->windowTitle(), u"Diagram"_qs);
        page->findChild<QToolButton *>(u"closeDiagram"_qs)->click();

        // The source stays readable and copyable.
        diagram->findChild<QToolButton *>(u"diagramSourceButton"_qs)->click();
        auto *sheet = m_window->findChild<BottomSheet *>();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->content()->findChild<QPlainTextEdit *>(u"sourceText"_qs)->toPlainText(),
                  u"graph LR\n  A-->B"_qs);
        sheet->content()->findChild<QToolButton *>(u"copySource"_qs)->click();
        EXPECT_EQ(clipboard.text(), u"graph LR\n  A-->B"_qs);
        MessageBar *bar = MessageBar::current(m_window.get());
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->text(), u"Copied"_qs);
    }
}

// Draws a document with its selection, comments, a code box and a diagram,
// with the comment sheet and with the table of contents open, into the
// build tree for review.
TEST_F(MarkdownWithTocTest, DocumentScreenshots)
{
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    testing::FakeHttpService service;
    serveDiagrams(service, true);
    QNetworkAccessManager nam;
    DiagramRenderer renderer(nam, service.baseUrl());
    platform::FakeClipboard clipboard;

    MarkdownWithTocOptions options;
    options.selectedAnchors = {u"ablauf"_qs};
    options.comments = {
        {u"ablauf"_qs,
         {comment(u"c_1"_qs, u"Der zweite Schritt braucht eine Frist."_qs, 0),
          comment(u"c_2"_qs, u"Bitte mit dem Team abstimmen, bevor es live geht."_qs, 42)}},
        {u"ziele"_qs, {comment(u"c_3"_qs, u"Messbar machen."_qs, 5)}}};
    options.onAddComment = [](QString, QString text) -> QCoro::Task<DocComment> { co_return comment(u"c"_qs, text, 1); };
    options.onUpdateComment = [](QString, QString id, QString text) -> QCoro::Task<DocComment> {
        co_return comment(id, text, 1);
    };
    options.onDeleteComment = [](QString, QString) -> QCoro::Task<void> { co_return; };
    options.onToggleSection = [](const QString &, const QString &) {};
    options.blocks = {&renderer, &clipboard};
    const QString markdown =
        u"Dieses Dokument beschreibt die **Freigabe** neuer Agenten. Siehe auch [das Handbuch](https://example.org).\n\n"
        "# Ziele\n\nJeder neue Agent wird vor dem Einsatz geprüft:\n\n- Zugriffsrechte sind minimal\n"
        "- Protokolle gehen an das zentrale Log\n- Ein Mensch gibt frei\n\n"
        "## Ablauf\n\nDie Freigabe läuft in zwei Schritten, vom `Entwurf` zur Freigabe:\n\n"
        "```mermaid\ngraph LR\n  Entwurf --> Freigabe\n```\n\n"
        "### Prüfskript\n\n```python\nfor agent in fleet.pending():\n    check(agent, rights=\"minimal\")\n```\n\n"
        "## Offene Fragen\n\nWer vertritt das Team im Urlaub?\n"_qs;
    MarkdownWithToc *view = show(markdown, options, {900, 760});
    ASSERT_TRUE(testing::waitUntil([&] {
        const auto blocks = m_window->findChildren<MermaidBlock *>();
        return !blocks.isEmpty() && blocks.first()->shows() == MermaidBlock::Shows::Image;
    }));
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(m_window->grab().save(folder + u"/markdown_with_toc.png"_qs));

    view->openCommentSheet(2);
    ASSERT_TRUE(testing::waitUntil([&] { return !testing::animating(m_window.get()); }));
    EXPECT_TRUE(m_window->grab().save(folder + u"/markdown_with_toc_comments.png"_qs));
    view->openSheet()->close();

    view->openToc();
    ASSERT_TRUE(testing::waitUntil([&] { return !testing::animating(m_window.get()); }));
    EXPECT_TRUE(m_window->grab().save(folder + u"/markdown_with_toc_contents.png"_qs));
}

} // namespace
