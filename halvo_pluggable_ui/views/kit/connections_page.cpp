#include "halvo_pluggable_ui/views/kit/connections_page.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace halvo_pluggable_ui {

QAction *addDangerMenuAction(QMenu *menu, const QString &objectName, MaterialIcon icon, const QString &text,
                             const QColor &color)
{
    auto *action = new QWidgetAction(menu);
    action->setObjectName(objectName);
    action->setText(text);
    auto *entry = new QPushButton(materialQIcon(icon, color, 18), text, menu);
    entry->setFlat(true);
    entry->setStyleSheet(u"QPushButton { color: %1; text-align: left; padding: 6px 16px; border: none; }"
                         " QPushButton:hover { background-color: %2; }"_qs.arg(cssColor(color),
                                                                               cssColor(withAlpha(color, 0.08))));
    QObject::connect(entry, &QPushButton::clicked, action, [menu, action] {
        menu->close();
        action->trigger();
    });
    action->setDefaultWidget(entry);
    menu->addAction(action);
    return action;
}

ConnectionsPage::ConnectionsPage(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);
}

bool ConnectionsPage::isActiveViewShown() const
{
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
    listPage->installEventFilter(this);
    return m_addButton;
}

void ConnectionsPage::placeAddButton()
{
    if (!m_addButton)
        return;
    m_addButton->move(m_listPage->width() - m_addButton->width() - 16,
                      m_listPage->height() - m_addButton->height() - 16);
    m_addButton->raise();
}

bool ConnectionsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (m_listPage && watched == m_listPage && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeAddButton();
    return QWidget::eventFilter(watched, event);
}

void ConnectionsPage::keyPressEvent(QKeyEvent *event)
{
    const bool back = event->matches(QKeySequence::Back) || event->key() == Qt::Key_Escape
        || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier);
    if (back && isActiveViewShown()) {
        leaveActive();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace halvo_pluggable_ui
