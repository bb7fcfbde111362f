#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace halvo_pluggable_ui {

// The folded form of a bubble text of more than `kMaxFoldedLines` lines: its
// first lines, with a closing code fence added when the shown part leaves
// one open. Nothing for shorter texts.
std::optional<QString> foldedBubbleText(const QString &text);

// Shows a bubble text through the bubble's own renderer and folds a long
// text to its first 20 lines, with a toggle "Vollständig anzeigen" /
// "Weniger anzeigen" below it. A new view starts folded; setText keeps the
// choice.
class CollapsibleBubbleContent : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxFoldedLines = 20;
    // Renders the (possibly folded) text into a new widget under `parent`.
    using Builder = std::function<QWidget *(QWidget *parent, const QString &text)>;

    CollapsibleBubbleContent(const QString &text, Builder builder, const QColor &toggleColor,
                             QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // The text the builder was last given.
    QString shownText() const { return m_shownText; }

private:
    void rebuild();
    void updateToggle(bool foldable);

    QString m_text;
    QString m_shownText;
    Builder m_builder;
    QColor m_toggleColor;
    bool m_expanded = false;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
    QToolButton *m_toggle = nullptr;
};

} // namespace halvo_pluggable_ui
