#include "halvo_pluggable_ui/views/kit/split_body.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QList>
#include <QPair>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace halvo_pluggable_ui {

namespace {

// Where each scroll area of `widget` (itself included) stands.
struct ScrollPlaces
{
    QList<QPair<QPointer<QAbstractScrollArea>, QPoint>> places;

    explicit ScrollPlaces(QWidget *widget)
    {
        QList<QAbstractScrollArea *> areas = widget->findChildren<QAbstractScrollArea *>();
        if (auto *self = qobject_cast<QAbstractScrollArea *>(widget))
            areas.prepend(self);
        for (QAbstractScrollArea *area : areas)
            places.append({area, QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value())});
    }

    void restore() const
    {
        for (const auto &[area, at] : places) {
            if (!area)
                continue;
            area->horizontalScrollBar()->setValue(at.x());
            area->verticalScrollBar()->setValue(at.y());
        }
    }
};

} // namespace

SplitBody::SplitBody(int breakpoint, int listWidth, QWidget *list, QWidget *detail, QWidget *parent,
                     int detailMinWidth)
    : QWidget(parent)
    , m_breakpoint(breakpoint)
    , m_listWidth(listWidth)
    , m_detailMinWidth(detailMinWidth)
    , m_list(list)
    , m_detail(detail)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_navigator = new RootNavigator(this);
    m_navigator->setObjectName(u"splitNavigator"_qs);
    outer->addWidget(m_navigator);
    m_row = new QWidget(m_navigator);
    m_row->setObjectName(u"splitListAndPane"_qs);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_list);
    auto *divider = new QWidget(m_row);
    divider->setObjectName(u"splitDivider"_qs);
    divider->setFixedWidth(1);
    fillBackground(divider, bubbleScheme().outlineVariant);
    m_divider = divider;
    row->addWidget(m_divider);
    row->addWidget(m_detail, 1);
    m_navigator->pushPage(m_row);
    connect(m_navigator, &QStackedWidget::widgetRemoved, this, [this] { onPageRemoved(); });
    apply();
}

SplitBody::~SplitBody()
{
    // The navigator's pages go with it after this object's members.
    disconnect(m_navigator, nullptr, this, nullptr);
}

void SplitBody::setListLeastWidth(int width)
{
    m_listLeastWidth = width;
    apply();
}

void SplitBody::openDetail(const QString &title)
{
    const bool retitled = m_page && title != m_title;
    m_open = true;
    m_dismissed = false;
    m_title = title;
    if (retitled)
        closePage();
    apply();
}

void SplitBody::closeDetail()
{
    m_open = false;
    m_dismissed = false;
    closePage();
    apply();
}

void SplitBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_sized = true;
    apply();
}

void SplitBody::apply()
{
    const int listLeast = std::min(m_listWidth, m_listLeastWidth);
    const int room = width() - m_divider->minimumWidth() - m_detailMinWidth;
    // Narrow until the body was given its width.
    const bool wide = m_sized && width() >= m_breakpoint && room >= listLeast;
    const bool changed = wide != m_wide;
    m_wide = wide;
    if (m_wide) {
        // The list gives way down to its least width before the detail
        // gets less than its own.
        m_list->setFixedWidth(std::clamp(room, listLeast, m_listWidth));
    } else {
        m_list->setMinimumWidth(0);
        m_list->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_divider->setVisible(m_wide);
    if (m_wide) {
        // The pane shows what the page showed; a later fold opens it again.
        m_dismissed = false;
        closePage();
    } else if (m_sized && m_open && !m_dismissed && !m_page) {
        showPage();
    }
    if (!m_page)
        m_detail->setVisible(m_wide);
    if (changed)
        emit wideChanged(wide);
}

void SplitBody::moveDetail(QWidget *into, const std::function<void()> &thenShow)
{
    QWidget *focus = QApplication::focusWidget();
    const bool focusInside = focus && (focus == m_detail || m_detail->isAncestorOf(focus));
    const ScrollPlaces places(m_detail);
    if (into == m_row)
        static_cast<QHBoxLayout *>(m_row->layout())->addWidget(m_detail, 1);
    else
        into->layout()->addWidget(m_detail);
    m_detail->show();
    if (thenShow)
        thenShow();
    // A field of the pane the user was in keeps the focus that the move (or
    // the page shown) took away.
    if (focusInside)
        focus->setFocus(Qt::OtherFocusReason);
    // The pane is laid out at its new width once it shows, and the focus
    // given back scrolls its field into view: each scroll area is set again
    // after that.
    QTimer::singleShot(0, m_detail, [places] { places.restore(); });
}

void SplitBody::showPage()
{
    auto *page = new QWidget;
    page->setObjectName(u"splitDetailPage"_qs);
    setUpPage(page, m_title);
    // Back from it, the pane goes beside the list with what was typed.
    if (m_pageKeepsTyped)
        markAsKeepingTypedText(page);
    m_page = page;
    moveDetail(page, [this, page] { pushPage(m_row, page); });
}

void SplitBody::closePage()
{
    if (!m_page)
        return;
    m_closingPage = true;
    popPage(m_page);
    m_closingPage = false;
}

void SplitBody::onPageRemoved()
{
    // The page leaves the navigator (its back arrow, Escape, a widening or
    // whoever pops it): the pane goes back beside the list before the page
    // goes.
    if (!m_page || m_navigator->indexOf(m_page) >= 0)
        return;
    moveDetail(m_row);
    m_page = nullptr;
    m_detail->setVisible(m_wide);
    if (!m_closingPage) {
        m_dismissed = true;
        emit detailPageClosed();
    }
}

} // namespace halvo_pluggable_ui
