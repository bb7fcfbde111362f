#pragma once

#include <QLayout>

namespace halvo_pluggable_ui {

// The widest a column that is read or filled in grows: a form, a card, the
// content of a detail page. Text lines longer than this are hard to follow,
// and fields, buttons and a card's chips stretched across a wide window
// stand far from what they belong to.
inline constexpr int kReadableWidth = 720;

// Lays its one item out across the width it is given up to `maximum`,
// centred in the rest; its height follows the width the item takes.
class ReadableLayout final : public QLayout
{
    Q_OBJECT
public:
    explicit ReadableLayout(QWidget *parent = nullptr, int maximum = kReadableWidth);
    ~ReadableLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // The width the item takes of `width` (margins included).
    int itemWidth(int width) const;
    // The item's `size` at most the measure wide, with the margins.
    QSize bounded(QSize size) const;

    QLayoutItem *m_item = nullptr;
    int m_maximum;
};

// Puts `content` into a holder of its own that keeps it at most
// kReadableWidth wide, centred; answers the holder, to be placed where the
// content would have stood (a layout, a scroll area's widget).
QWidget *readableMeasure(QWidget *content, QWidget *parent = nullptr);
// The same for a layout's content.
QWidget *readableMeasure(QLayout *content, QWidget *parent = nullptr);

} // namespace halvo_pluggable_ui
