#include "halvo_pluggable_ui/views/kit/readable_measure.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace halvo_pluggable_ui {

ReadableLayout::ReadableLayout(QWidget *parent, int maximum)
    : QLayout(parent)
    , m_maximum(maximum)
{
    setContentsMargins(0, 0, 0, 0);
}

ReadableLayout::~ReadableLayout()
{
    delete m_item;
}

void ReadableLayout::addItem(QLayoutItem *item)
{
    // One item: a later one takes the place of the earlier.
    delete m_item;
    m_item = item;
}

int ReadableLayout::count() const
{
    return m_item ? 1 : 0;
}

QLayoutItem *ReadableLayout::itemAt(int index) const
{
    return index == 0 ? m_item : nullptr;
}

QLayoutItem *ReadableLayout::takeAt(int index)
{
    if (index != 0)
        return nullptr;
    return std::exchange(m_item, nullptr);
}

Qt::Orientations ReadableLayout::expandingDirections() const
{
    return m_item ? m_item->expandingDirections() : Qt::Orientations();
}

bool ReadableLayout::hasHeightForWidth() const
{
    return m_item && m_item->hasHeightForWidth();
}

int ReadableLayout::itemWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return std::min(width - margins.left() - margins.right(), m_maximum);
}

int ReadableLayout::heightForWidth(int width) const
{
    if (!m_item)
        return 0;
    const QMargins margins = contentsMargins();
    return m_item->heightForWidth(itemWidth(width)) + margins.top() + margins.bottom();
}

QSize ReadableLayout::bounded(QSize size) const
{
    const QMargins margins = contentsMargins();
    return QSize(std::min(size.width(), m_maximum) + margins.left() + margins.right(),
                 size.height() + margins.top() + margins.bottom());
}

QSize ReadableLayout::minimumSize() const
{
    return bounded(m_item ? m_item->minimumSize() : QSize(0, 0));
}

QSize ReadableLayout::sizeHint() const
{
    return bounded(m_item ? m_item->sizeHint() : QSize(0, 0));
}

void ReadableLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (!m_item)
        return;
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int width = std::min(area.width(), m_maximum);
    m_item->setGeometry(QRect(area.x() + (area.width() - width) / 2, area.y(), width, area.height()));
}

QWidget *readableMeasure(QWidget *content, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(u"readableMeasure"_qs);
    auto *layout = new ReadableLayout(holder);
    layout->addWidget(content);
    holder->setSizePolicy(content->sizePolicy());
    return holder;
}

QWidget *readableMeasure(QLayout *content, QWidget *parent)
{
    auto *inner = new QWidget;
    inner->setLayout(content);
    return readableMeasure(inner, parent);
}

} // namespace halvo_pluggable_ui
