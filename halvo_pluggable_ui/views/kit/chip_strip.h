#pragma once

#include <QScrollArea>

class QHBoxLayout;

namespace halvo_pluggable_ui {

// Chips on one line that scroll sideways where they do not all fit. The
// strip shows that more follows: over each edge past which chips lie stands
// a fade with an arrow ("chipStripMoreStart" on the left,
// "chipStripMoreEnd" on the right; the properties moreStart / moreEnd say
// the same), and a click on it scrolls on. The wheel scrolls the strip
// sideways, and a chip that takes the keyboard's focus comes into view.
// Chips go into row(), made with content() as their parent; the row ends
// with a stretch, so insert them before it (addChip does).
class ChipStrip : public QScrollArea
{
    Q_OBJECT
    Q_PROPERTY(bool moreStart READ moreStart)
    Q_PROPERTY(bool moreEnd READ moreEnd)
public:
    explicit ChipStrip(QWidget *parent = nullptr);
    ~ChipStrip() override;

    QWidget *content() const { return m_content; }
    QHBoxLayout *row() const { return m_row; }
    // Puts `chip` at the end of the row, before its stretch.
    void addChip(QWidget *chip);

    bool moreStart() const;
    bool moreEnd() const;

    // Scrolls by most of the strip's width towards the end (or the start).
    void scrollOn(bool towardsEnd);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateEdges();

    QWidget *m_content = nullptr;
    QMetaObject::Connection m_focusWatch;
    QHBoxLayout *m_row = nullptr;
    QWidget *m_start = nullptr;
    QWidget *m_end = nullptr;
};

} // namespace halvo_pluggable_ui
