#pragma once

#include <QColor>
#include <QLabel>
#include <QUrl>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

template<typename T>
class QFutureWatcher;

namespace halvo_pluggable_ui {

// A label wraps at word boundaries only, so a long word or address would
// stand on one line wider than the label. These put an invisible break
// opportunity (U+200B) between the characters of every run of more than
// kBreakableRun characters without white space: such a run wraps anywhere,
// shorter words as before. The HTML form leaves tags, entities and
// preformatted blocks alone. withoutBreakHints takes them out again.
inline constexpr int kBreakableRun = 20;
QString breakableText(const QString &text);
QString breakableHtml(const QString &html);
QString withoutBreakHints(QString text);

// Markdown shown as rich text. Links never open by themselves: a click emits
// linkClicked and the owner decides. Text selection is off unless enabled.
//
// The text is rendered on a worker thread, since markdown of some shapes
// takes long to render; until the rendering arrives the view shows the text
// plain. Text beyond the renderer's bounds stays plain. Of a long text the
// view shows the head, with a link that opens the whole in a window of its
// own. Long words and addresses wrap anywhere (breakableText); a copy of
// the selection gives the text without the break hints.
class MarkdownView : public QLabel
{
    Q_OBJECT
public:
    explicit MarkdownView(const QString &markdown = {}, QWidget *parent = nullptr);
    ~MarkdownView() override;

    void setMarkdown(const QString &markdown);
    const QString &markdown() const { return m_markdown; }
    void setSelectable(bool selectable);
    // The text colour (a null colour takes the palette's) and the background
    // of inline code.
    void setColors(const QColor &text, const QColor &codeBackground);
    // Whether the rendering of the current text has arrived.
    bool isRendered() const { return m_rendered; }
    // Whether the view shows the text as markup (false while pending and for
    // text beyond the bounds).
    bool showsMarkup() const { return m_html.has_value(); }

    // A label that wraps lays its whole text out at width 0 for its minimum
    // size, one word a line; the view asks for a few characters instead.
    QSize minimumSizeHint() const override;
    // Layouts ask for the height at two or more widths in turn (the width the
    // text would like and the width it gets); a label lays its text out anew
    // for each, so the view remembers the last few answers.
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // A selection made with the mouse is offered to other programs (the X
    // selection) without the break hints.
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

signals:
    void linkClicked(const QUrl &url);
    void rendered();

private:
    void startRendering();
    void finishRendering(const QString &source, std::optional<QString> html);
    void display();
    void copySelection();
    void offerSelection();
    // The selected text without break hints, its line breaks and spaces plain.
    QString selectionAsItReads() const;

    QString m_markdown;
    qsizetype m_shown = 0; // how much of the text is shown in place
    std::optional<QString> m_html;
    bool m_rendered = false;
    QColor m_text;
    QColor m_codeBackground;
    std::shared_ptr<std::atomic_bool> m_cancelled;
    QFutureWatcher<std::optional<QString>> *m_watcher = nullptr;
    struct KnownHeight
    {
        int width = -1;
        int height = 0;
    };
    mutable std::array<KnownHeight, 4> m_knownHeights;
    mutable std::size_t m_nextKnownHeight = 0;
};

} // namespace halvo_pluggable_ui
