#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"
#include "halvo_pluggable_ui/views/kit/overlay_owner.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/overlay_slot.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace halvo_pluggable_ui {

namespace {

// A bar's title: plain text at 20 px, giving way to the bar's controls and
// cut with "…" where they leave it too little room.
QLabel *barTitle(const QString &objectName, const QString &text, QWidget *bar)
{
    auto *label = new ElidedTitleLabel(text, bar);
    label->setObjectName(objectName);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont font = label->font();
    font.setPixelSize(20);
    label->setFont(font);
    return label;
}

} // namespace

PageBar::PageBar(const QString &title, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"pageBar"_qs);
    setFixedHeight(56);
    // The page is known by its bar's title, also where a question names it.
    if (parent)
        setPageTitle(parent, title);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(4, 0, 8, 0);
    m_row->setSpacing(4);
    QToolButton *back =
        makeIconButton(u"backButton"_qs, MaterialIcon("arrow_back"), u"Zurück"_qs, {}, 24, this);
    styleShellIconButton(back);
    // The arrow leaves the page as Escape does: asking first where that
    // drops what the user typed on it.
    connect(back, &QToolButton::clicked, this, [this] {
        const QPointer<PageBar> self(this);
        closeAfterAsking(parentWidget() ? parentWidget() : this, [self] {
            if (self)
                emit self->backRequested();
        });
    });
    m_row->addWidget(back);
    m_back = back;
    m_title = barTitle(u"pageTitle"_qs, title, this);
    m_row->addSpacing(8);
    m_row->addWidget(m_title, 1);
    m_slot = new OverlaySlot(Qt::Horizontal, this);
    m_row->addWidget(m_slot);
}

void PageBar::addAction(QWidget *widget)
{
    widget->setParent(this);
    m_row->insertWidget(m_row->indexOf(m_slot), widget);
}

void PageBar::showEvent(QShowEvent *event)
{
    QWidget *page = parentWidget() ? parentWidget() : this;
    m_back->setVisible(canClosePage(page));
    // In the page's language, known once it is shown (a pushed page takes
    // over the language of the page it was pushed from), unless the page
    // named its arrow otherwise ("Close").
    if (m_back->toolTip() == u"Zurück" || m_back->toolTip() == u"Back") {
        const QString back = inScreenLanguage(this, u"Zurück"_qs, u"Back"_qs);
        m_back->setToolTip(back);
        m_back->setAccessibleName(back);
    }
    putActionsAfterContent();
    QFrame::showEvent(event);
}

void PageBar::putActionsAfterContent()
{
    QWidget *page = parentWidget();
    if (!page)
        return;
    const auto takesTab = [](const QWidget *widget) { return (widget->focusPolicy() & Qt::TabFocus) != 0; };
    QWidget *last = nullptr;
    QList<QWidget *> actions;
    for (QWidget *widget = page->nextInFocusChain(); widget != page; widget = widget->nextInFocusChain()) {
        if (!page->isAncestorOf(widget) || !takesTab(widget))
            continue;
        if (isAncestorOf(widget)) {
            if (widget != m_back && !m_back->isAncestorOf(widget))
                actions << widget;
        } else {
            last = widget;
        }
    }
    for (QWidget *action : std::as_const(actions)) {
        if (!last)
            return;
        QWidget::setTabOrder(last, action);
        last = action;
    }
}

QString PageBar::titleText() const
{
    return m_title->text();
}

QFrame *makeScreenBar(QWidget *parent, const QString &title, const QList<QWidget *> &controls)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(u"screenBar"_qs);
    bar->setFixedHeight(56);
    fillBackground(bar, shellScheme().surface);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(barTitle(u"screenTitle"_qs, title, bar), 1);
    for (QWidget *control : controls) {
        if (!control)
            continue;
        control->setParent(bar);
        row->addWidget(control);
    }
    row->addSpacing(4);
    return bar;
}

RootNavigator *navigatorOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<RootNavigator *>(w))
            return navigator;
    }
    return nullptr;
}

PageBar *setUpPage(QWidget *page, const QString &title)
{
    page->setWindowTitle(title);
    fillBackground(page, shellScheme().surface);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new PageBar(title, page);
    QObject::connect(bar, &PageBar::backRequested, page, [page] { popPage(page); });
    column->addWidget(bar);
    return bar;
}

void pushPage(QWidget *from, QWidget *page)
{
    // The page speaks as the one it was opened from.
    takePageLanguageFrom(page, from);
    if (RootNavigator *navigator = navigatorOf(from)) {
        navigator->pushPage(page);
        // The page takes the focus, not its first button.
        page->setFocus(Qt::OtherFocusReason);
        return;
    }
    page->setParent(from ? from->window() : nullptr, Qt::Window);
    page->setAttribute(Qt::WA_DeleteOnClose);
    belongToOverlayOwner(page, from);
    page->resize(from ? from->window()->size() : QSize(900, 700));
    page->show();
}

void replacePage(QWidget *current, QWidget *page)
{
    // The page waiting for the answer goes with the question where the user
    // stays.
    struct Waiting
    {
        QPointer<QWidget> page;
        ~Waiting() { delete page.data(); }
    };
    auto waiting = std::make_shared<Waiting>();
    waiting->page = page;
    closeAfterAsking(current, [current, waiting] {
        QWidget *next = waiting->page;
        waiting->page = nullptr;
        if (!next)
            return;
        RootNavigator *navigator = navigatorOf(current);
        if (navigator && navigator->indexOf(current) > 0) {
            navigator->pushPage(next);
            navigator->removeWidget(current);
            retireWidget(current);
            return;
        }
        QWidget *owner = current->parentWidget();
        pushPage(owner ? owner : current, next);
        current->close();
    });
}

void popPage(QWidget *page)
{
    RootNavigator *navigator = navigatorOf(page);
    if (navigator && navigator->indexOf(page) > 0) {
        if (navigator->currentWidget() == page) {
            navigator->pop();
        } else {
            navigator->removeWidget(page);
            retireWidget(page);
        }
        return;
    }
    page->close();
}

void goBackFrom(QWidget *page)
{
    if (!page)
        return;
    if (auto *bar = page->findChild<PageBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        emit bar->backRequested();
        return;
    }
    popPage(page);
}

bool canClosePage(const QWidget *page)
{
    if (!page)
        return false;
    if (page->isWindow())
        return true;
    // What popPage closes: a page of the navigator above its bottom (the
    // shell); a page inside another one would only be hidden there.
    const auto *navigator = qobject_cast<const RootNavigator *>(page->parentWidget());
    return navigator && navigator->indexOf(const_cast<QWidget *>(page)) > 0;
}

bool isOnOpenPage(const QWidget *widget)
{
    if (!widget)
        return false;
    for (const QWidget *w = widget; !w->isWindow(); w = w->parentWidget()) {
        // A stack hides the pages it does not show; they stay open.
        if (w->isHidden() && !qobject_cast<const QStackedWidget *>(w->parentWidget()))
            return false;
    }
    return widget->window()->isVisible();
}

} // namespace halvo_pluggable_ui
