/*
 * Builds the frame that pages of server connections share: a stack of pages, an add button
 * floating over the list page, the bar of the active connection and the cards of the list. A
 * derived page calls addActivePage before addActiveBar and showActivePage, since both work on the
 * page it makes. The bar's arrow and the back keys meet in leaveActiveAfterAsking, which ends in
 * the derived leaveActive. The cards' deletes share one SubmitGuard, while deleteOnce goes through
 * the submission register, so that a second delete of the same id is refused while the first is
 * underway.
 */
#include "halvo_pluggable_ui/views/kit/connections_page.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"

#include <QApplication>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace halvo_pluggable_ui {

QAction *addDangerMenuAction(QMenu *menu, const QString &objectName, MaterialIcon icon, const QString &text,
                             const QColor &color)
{
    // The button inside does the drawing, but the action keeps the name and text, so callers find
    // it and connect to triggered as with a plain entry.
    auto *action = new QWidgetAction(menu);
    action->setObjectName(objectName);
    action->setText(text);
    auto *entry = new QPushButton(materialQIcon(icon, color, 18), text, menu);
    entry->setFlat(true);
    entry->setStyleSheet(u"QPushButton { color: %1; text-align: left; padding: 6px 16px; border: none; }"
                         " QPushButton:hover { background-color: %2; }"_qs.arg(cssColor(color),
                                                                               cssColor(withAlpha(color, 0.08))));
    // A click on an embedded button neither closes the menu nor triggers the action, so both
    // happen here. The menu closes first, so that a question opened by the action does not meet an
    // open popup.
    QObject::connect(entry, &QPushButton::clicked, action, [menu, action] {
        menu->close();
        action->trigger();
    });
    // The action takes ownership of the button here.
    action->setDefaultWidget(entry);
    menu->addAction(action);
    return action;
}

ConnectionsPage::ConnectionsPage(QWidget *parent)
    : QWidget(parent)
    , m_removes(new SubmitGuard(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);
}

bool ConnectionsPage::isActiveViewShown() const
{
    // Without the first test, an empty stack (current widget null) would equal an active page not
    // made yet (also null) and count as shown.
    return m_activePage && m_pages->currentWidget() == m_activePage;
}

QToolButton *ConnectionsPage::addFloatingAddButton(QWidget *listPage, const QString &objectName,
                                                   const QString &text)
{
    const ColorScheme &scheme = bubbleScheme();
    m_listPage = listPage;
    m_addButton = new QToolButton(listPage);
    m_addButton->setObjectName(objectName);
    m_addButton->setToolTip(text);
    m_addButton->setAccessibleName(text);
    m_addButton->setIcon(materialQIcon(MaterialIcon("add"), scheme.onPrimaryContainer, 24));
    m_addButton->setIconSize(QSize(24, 24));
    m_addButton->setFixedSize(56, 56);
    m_addButton->setCursor(Qt::PointingHandCursor);
    m_addButton->setStyleSheet(u"QToolButton { background-color: %1; border: none; border-radius: 16px; }"
                               " QToolButton:hover { background-color: %2; }"_qs.arg(
                                   cssColor(scheme.primaryContainer), cssColor(scheme.primaryContainer.darker(108))));
    // The button is in no layout of the list page, so the page's own events have to tell when to
    // move it; see eventFilter.
    listPage->installEventFilter(this);
    return m_addButton;
}

void ConnectionsPage::placeAddButton()
{
    if (!m_addButton)
        return;
    // Keeps 16 pixels to the right and bottom edges: on a list page of 400 by 600 the 56 pixel
    // button goes to x = 400 - 56 - 16 = 328 and y = 600 - 56 - 16 = 528.
    m_addButton->move(m_listPage->width() - m_addButton->width() - 16,
                      m_listPage->height() - m_addButton->height() - 16);
    // Widgets added to the list page after the button would otherwise cover it.
    m_addButton->raise();
}

void ConnectionsPage::showActivePage()
{
    // Read before the switch, after which the answer would be true in either case. A call while
    // the page is already shown thus leaves the focus in the field being typed into.
    const bool wasShown = isActiveViewShown();
    m_pages->setCurrentWidget(m_activePage);
    if (!wasShown)
        m_activePage->setFocus();
}

QWidget *ConnectionsPage::addActivePage(const QString &objectName)
{
    m_activePage = new QWidget(m_pages);
    m_activePage->setObjectName(objectName);
    auto *column = new QVBoxLayout(m_activePage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A QStackedWidget makes the first page it gets the current one, so the list's pages have to
    // be in the stack before this.
    m_pages->addWidget(m_activePage);
    return m_activePage;
}

QHBoxLayout *ConnectionsPage::addActiveBar(const ActiveBarSpec &spec)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *bar = new QFrame(m_activePage);
    bar->setObjectName(spec.barName);
    fillBackground(bar, scheme.surfaceContainer);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(spec.margins);
    barRow->setSpacing(spec.spacing);
    QToolButton *back = makeIconButton(spec.backName, MaterialIcon("arrow_back"), spec.backText, {}, 22, bar);
    connect(back, &QToolButton::clicked, this, [this] { leaveActiveAfterAsking(); });
    barRow->addWidget(back);
    barRow->addWidget(makeIconLabel(spec.icon, scheme.primary, spec.iconSize, bar));
    // Appended to the column: the bar stands on top because it is added before the page's other
    // content.
    m_activePage->layout()->addWidget(bar);
    return barRow;
}

ListTile *ConnectionsPage::addConnectionCard(RowList *list, const CardSpec &spec, const QString &name,
                                             const QString &url, QWidget *leading, QWidget *trailing,
                                             CardActions actions)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *card = new ListTile(list->rows());
    card->setObjectName(spec.cardName);
    card->setAccessibleName(name);
    card->layout()->setContentsMargins(16, 10, 8, 10);
    card->setBackground(scheme.surfaceContainerLow);
    card->setLeading(leading);
    QFont titleFont = QApplication::font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    card->setTitle(name, titleFont);
    card->setSubtitle(url, smallBodyFont(), scheme.onSurfaceVariant);
    // The actions must be filled: an empty std::function throws std::bad_function_call when the
    // click or menu entry calls it.
    connect(card, &ListTile::clicked, this, std::move(actions.open));
    if (trailing)
        card->addTrailing(trailing);
    auto *menuButton = makeIconButton(spec.menuButtonName, MaterialIcon("more_vert"), spec.menuButtonText, {}, 20,
                                      nullptr);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow that Qt draws on a tool button with a menu.
    menuButton->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_qs);
    auto *menu = new QMenu(menuButton);
    menu->setObjectName(spec.menuName);
    QAction *test = menu->addAction(materialQIcon(MaterialIcon("network_check"), {}, 18), u"Test Connection"_qs);
    test->setObjectName(spec.testName);
    connect(test, &QAction::triggered, this, std::move(actions.test));
    QAction *edit = menu->addAction(materialQIcon(MaterialIcon("edit"), {}, 18), u"Edit"_qs);
    edit->setObjectName(spec.editName);
    connect(edit, &QAction::triggered, this, std::move(actions.edit));
    QAction *remove = addDangerMenuAction(menu, spec.deleteName, spec.deleteIcon, u"Delete"_qs, spec.deleteColor);
    connect(remove, &QAction::triggered, this, [this, removing = std::move(actions.remove)] { m_removes->run(removing); });
    menuButton->setMenu(menu);
    // The guard is shared by the page's cards, so this menu waits while another card's delete runs
    // as well.
    m_removes->addControl(menuButton);
    card->addTrailing(menuButton);
    // The row is a wrapper that gives the card its margins, 4 + 4 = 8 pixels between neighbours;
    // the caller gets the card, not the row.
    auto *spaced = new QWidget(list->rows());
    auto *spacing = new QVBoxLayout(spaced);
    spacing->setContentsMargins(16, 4, 16, 4);
    spacing->addWidget(card);
    list->addRow(spaced);
    return card;
}

QCoro::Task<void> ConnectionsPage::deleteOnce(QString id, std::function<QCoro::Task<void>()> send,
                                              std::function<QCoro::Task<bool>()> gone)
{
    // Log servers and vaults are connections of the same service, by id.
    DecideOnce decision(this, u"connection deletions"_qs, std::move(id));
    // The earlier decision is ignored, as "delete" is the one thing decided under this target. The
    // look-up serves both before a repeated delete and after a refusal with 404 or 409.
    decision.lookingUp([gone](const DecideOnce::Earlier &) { return gone(); })
        .lookingUpOn(maySayDecidedAlready);
    // The outcome is dropped: a delete sent and one found done are the same to the caller, and a
    // failure arrives as an exception.
    co_await decision.run(u"delete"_qs, std::move(send));
}

void ConnectionsPage::leaveActiveAfterAsking()
{
    // What was typed into the connection (a sign-in, an entry's form) goes
    // with it.
    closeAfterAsking(m_activePage, [self = QPointer(this)] {
        if (self)
            self->leaveActive();
    });
}

bool ConnectionsPage::eventFilter(QObject *watched, QEvent *event)
{
    // The event is watched, not consumed: the list page still handles it.
    if (m_listPage && watched == m_listPage && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeAddButton();
    return QWidget::eventFilter(watched, event);
}

void ConnectionsPage::keyPressEvent(QKeyEvent *event)
{
    // The platform's Back binding differs between systems, so Escape and Alt+Left are tested as
    // well. Alt must be the sole modifier: Alt+Shift+Left does not count here.
    const bool back = event->matches(QKeySequence::Back) || event->key() == Qt::Key_Escape
        || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier);
    if (back && isActiveViewShown()) {
        leaveActiveAfterAsking();
        event->accept();
        return;
    }
    // With the list shown, the key goes on to the base class, so a parent can use it to leave the
    // whole page.
    QWidget::keyPressEvent(event);
}

} // namespace halvo_pluggable_ui
