#pragma once

#include <QComboBox>

namespace halvo_pluggable_ui {

// A drop-down that fits the column it stands in: it would take the width of
// its longest choice, but needs no more than that of a few characters, so
// that a form or a bar never widens (nor scrolls sideways) for a long
// choice; where the box is narrower than its choice, the choice is drawn cut
// with "…" (whole in its tooltip; the list that opens shows the choices
// whole). What it draws is `shownText`.
class FittingComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString shownText READ shownText)
public:
    // The least number of characters it asks room for.
    static constexpr int kLeastCharacters = 10;

    explicit FittingComboBox(QWidget *parent = nullptr);

    // The choice (or the placeholder) as drawn in the box.
    QString shownText() const;
    // As wide as the longest choice (or the placeholder).
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString shownText(const QStyleOptionComboBox &option) const;
};

} // namespace halvo_pluggable_ui
