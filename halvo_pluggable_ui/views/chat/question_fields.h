#pragma once

#include "halvo_pluggable_ui/chat/field_option.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace halvo_pluggable_ui {

class MarkdownView;

// One row of an option list: a radio or check mark and the label, tappable
// unless disabled, with unfoldable details when the option has them.
class FieldOptionTile : public QWidget
{
    Q_OBJECT
public:
    FieldOptionTile(const FieldOption &option, bool selected, bool multi, bool disabled, bool renderMarkdown,
                    std::function<void()> onTap, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isDisabled() const { return m_disabled; }
    bool isExpanded() const { return m_expanded; }
    const FieldOption &option() const { return m_option; }
    // The details toggle, or null when the option has no details.
    QToolButton *detailsButton() const { return m_detailsButton; }
    // Acts as a tap (the mouse and the space key end here).
    void activate();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void restyle();
    void setExpanded(bool expanded);

    FieldOption m_option;
    bool m_selected;
    bool m_multi;
    bool m_disabled;
    bool m_expanded = false;
    std::function<void()> m_onTap;
    QLabel *m_mark = nullptr;
    QWidget *m_label = nullptr;
    QToolButton *m_detailsButton = nullptr;
    MarkdownView *m_details = nullptr;
};

// A column of radio tiles; without onChanged every tile is disabled.
class SingleSelectField : public QWidget
{
    Q_OBJECT
public:
    SingleSelectField(const QList<FieldOption> &options, std::optional<int> selectedIndex,
                      std::function<void(int)> onChanged, bool renderMarkdown, QWidget *parent = nullptr);

    void setSelectedIndex(std::optional<int> index);
    const QList<FieldOptionTile *> &tiles() const { return m_tiles; }

private:
    QList<FieldOptionTile *> m_tiles;
};

// A column of check-box tiles; a tap hands a changed copy of the set to
// onChanged. Without onChanged every tile is disabled.
class MultiSelectField : public QWidget
{
    Q_OBJECT
public:
    MultiSelectField(const QList<FieldOption> &options, QSet<int> selected,
                     std::function<void(QSet<int>)> onChanged, bool renderMarkdown, QWidget *parent = nullptr);

    void setSelected(const QSet<int> &selected);
    const QList<FieldOptionTile *> &tiles() const { return m_tiles; }

private:
    QList<FieldOptionTile *> m_tiles;
    QSet<int> m_selected;
};

// A free-text answer: a single-line field whose Return key finishes the
// entry when maxLines is 1 or less, else a field that grows from minLines
// to maxLines and takes Return as a line break.
class FreeTextInputField : public QWidget
{
    Q_OBJECT
public:
    FreeTextInputField(const QString &hintText, int minLines, int maxLines, bool enabled,
                       std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    bool isSingleLine() const { return m_line != nullptr; }
    // The editing widget (a QLineEdit or a QPlainTextEdit).
    QWidget *editor() const;

private:
    void fitHeight();

    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    int m_minLines;
    int m_maxLines;
};

// "Senden" with a send icon, at the right end of its row; disabled without
// an onPressed.
class SubmitButton : public QWidget
{
    Q_OBJECT
public:
    explicit SubmitButton(std::function<void()> onPressed = {}, QWidget *parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);
    QPushButton *button() const { return m_button; }

private:
    QPushButton *m_button;
    std::function<void()> m_onPressed;
};

} // namespace halvo_pluggable_ui
