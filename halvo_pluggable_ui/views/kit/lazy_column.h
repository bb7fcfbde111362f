#pragma once

#include <QAbstractScrollArea>
#include <QMargins>
#include <QPointer>

#include <functional>
#include <vector>

class QVariantAnimation;

namespace halvo_pluggable_ui {

// A vertical list that builds the widget of an item only when the item
// comes near the visible part, so lists of thousands of long items open at
// once. Items not built yet take an estimated height; an item's height is
// measured when it is built and again when its layout changes, and the
// items in view keep their place meanwhile. Widgets far out of view are
// dropped and built again when needed.
class LazyColumn : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Builds item `index` as a child of `parent`.
    using Builder = std::function<QWidget *(int index, QWidget *parent)>;
    // The height item `index` will likely take at `width`.
    using Estimate = std::function<int(int index, int width)>;

    explicit LazyColumn(QWidget *parent = nullptr);

    void setContentInsets(const QMargins &insets);
    // Items at most `width` wide, centred in a wider view (a document's
    // text in the readable measure); unlimited by default.
    void setMaximumItemWidth(int width);
    // Drops every built item and shows `count` new ones.
    void reset(int count, Builder builder, Estimate estimate);

    int count() const { return int(m_heights.size()); }
    // The built widget of an item, or null.
    QWidget *itemWidget(int index) const;
    // The items whose widgets exist now, in order.
    QList<int> builtItems() const;
    // The first item reaching into view.
    int firstVisibleIndex() const;

    // Scrolls so that the item's top edge stands at `alignment` of the
    // visible height below the top; animated when `durationMs` > 0. An index
    // past the end takes the last item. Nothing happens before the list is
    // shown.
    void scrollToIndex(int index, qreal alignment = 0.0, int durationMs = 0);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void scheduleRelayout();
    int itemWidth() const;
    int measure(QWidget *widget, int width) const;
    int topOf(int index) const;
    int targetFor(int index, qreal alignment) const;
    void updateTops();

    Builder m_builder;
    Estimate m_estimate;
    QMargins m_insets;
    int m_maximumItemWidth = QWIDGETSIZE_MAX;
    std::vector<int> m_heights;
    std::vector<bool> m_measured;
    std::vector<QPointer<QWidget>> m_widgets;
    std::vector<int> m_tops; // m_tops[i]: top of item i; back(): content height
    int m_width = -1;
    bool m_relayoutQueued = false;
    bool m_inRelayout = false;
    QVariantAnimation *m_animation = nullptr;
};

} // namespace halvo_pluggable_ui
