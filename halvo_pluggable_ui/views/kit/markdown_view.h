#pragma once

#include <QColor>
#include <QLabel>
#include <QUrl>

namespace halvo_pluggable_ui {

// Markdown shown as rich text. Links never open by themselves: a click emits
// linkClicked and the owner decides. Text selection is off unless enabled.
class MarkdownView : public QLabel
{
    Q_OBJECT
public:
    explicit MarkdownView(const QString &markdown = {}, QWidget *parent = nullptr);

    void setMarkdown(const QString &markdown);
    const QString &markdown() const { return m_markdown; }
    void setSelectable(bool selectable);
    // The text colour (a null colour takes the palette's) and the background
    // of inline code.
    void setColors(const QColor &text, const QColor &codeBackground);

signals:
    void linkClicked(const QUrl &url);

private:
    void render();

    QString m_markdown;
    QColor m_text;
    QColor m_codeBackground;
};

} // namespace halvo_pluggable_ui
