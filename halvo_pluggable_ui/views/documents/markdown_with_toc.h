#pragma once

#include "halvo_pluggable_ui/documents/document_view_state.h"
#include "halvo_pluggable_ui/documents/markdown_sections.h"
#include "halvo_pluggable_ui/views/documents/code_blocks.h"

#include <QHash>
#include <QMargins>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QToolButton;

namespace halvo_pluggable_ui {

class LazyColumn;
class BottomSheet;

// The comment callbacks: they complete with the stored comment (or nothing
// for a deletion) and fail by throwing; the text of the failure is shown.
using AddDocComment = std::function<QCoro::Task<DocComment>(QString anchor, QString text)>;
using UpdateDocComment = std::function<QCoro::Task<DocComment>(QString anchor, QString id, QString text)>;
using DeleteDocComment = std::function<QCoro::Task<void>(QString anchor, QString id)>;

struct MarkdownWithTocOptions
{
    QMargins contentInsets{16, 16, 16, 96};
    QString tocTitle = QStringLiteral("Inhalt");
    // The table-of-contents button shows from this many headings on.
    int minTocEntries = 2;
    QSet<QString> selectedAnchors;
    // A double click on a section: (anchor, excerpt).
    std::function<void(const QString &anchor, const QString &excerpt)> onToggleSection;
    QList<AnchorComments> comments;
    AddDocComment onAddComment;
    UpdateDocComment onUpdateComment;
    DeleteDocComment onDeleteComment;
    CodeBlockServices blocks;
};

// One markdown document cut into sections at its headings, each section a
// selectable markdown block in a list that builds only what comes into
// view. A button opens the table of contents, which scrolls to a section.
// Sections in `selectedAnchors` are marked; sections with comments carry a
// badge; a long press on a section (or a click on its badge) opens its
// comment sheet, a double click toggles its selection. The view keeps no
// document data: changes leave through the callbacks, and the host hands in
// the new selection and comments with setOptions().
class MarkdownWithToc : public QWidget
{
    Q_OBJECT
public:
    explicit MarkdownWithToc(const QString &markdown = {}, MarkdownWithTocOptions options = {},
                             QWidget *parent = nullptr);
    ~MarkdownWithToc() override;

    // Parses again only when the text differs; the scroll position stays.
    void setMarkdown(const QString &markdown);
    const QString &markdown() const { return m_markdown; }
    void setOptions(MarkdownWithTocOptions options);
    const MarkdownWithTocOptions &options() const { return m_options; }

    const QList<MdSection> &sections() const { return m_outline.sections; }
    const QList<TocEntry> &toc() const { return m_outline.toc; }
    bool showsTocButton() const;
    LazyColumn *list() const { return m_list; }
    // The section's widget while it is built, or null.
    QWidget *sectionWidget(int index) const;

    void openToc();
    void openCommentSheet(int index);
    void scrollToSection(int index, bool animated = true);
    // Runs the long-press step of a section: claims the press and opens the
    // comment sheet when comments can be written.
    void longPressSection(int index);
    // The open comment or table-of-contents sheet, or null.
    BottomSheet *openSheet() const;
    // Whether a press on a section is held and may still become a long press.
    bool isLongPressPending() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class MdSectionView;
    void parse();
    QWidget *buildSection(int index, QWidget *parent);
    int estimateSection(int index, int width) const;
    void refreshSections();
    void placeTocButton();
    const QList<DocComment> *commentsOf(const QString &anchor) const;

    QString m_markdown;
    MarkdownWithTocOptions m_options;
    MarkdownOutline m_outline;
    QList<QPair<int, int>> m_sizes; // per section: lines and characters
    LazyColumn *m_list = nullptr;
    QToolButton *m_tocButton = nullptr;
    // The list's insets as applied: the options', and the contents button's
    // column on the right while it shows.
    QMargins m_listInsets;
    QPointer<BottomSheet> m_sheet;
};

} // namespace halvo_pluggable_ui
