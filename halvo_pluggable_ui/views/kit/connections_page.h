#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/views/kit/list_widgets_fwd.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QAction;
class QHBoxLayout;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace halvo_pluggable_ui {

class SubmitGuard;

// A menu entry whose icon and text are drawn in `color` (a plain entry takes
// the palette's text colour): for deleting.
QAction *addDangerMenuAction(QMenu *menu, const QString &objectName, MaterialIcon icon, const QString &text,
                             const QColor &color);

// The frame of a page of the user's server connections: a stack of pages
// (the list in its states, and the active connection), a floating add
// button in the list page's bottom-right corner, and going back (Back,
// Escape, Alt+Left) from the active connection leaving it rather than the
// page.
class ConnectionsPage : public QWidget
{
    Q_OBJECT
public:
    bool isActiveViewShown() const;

protected:
    explicit ConnectionsPage(QWidget *parent);

    QStackedWidget *pages() const { return m_pages; }
    // The round add button over `listPage`, which keeps it in its corner.
    QToolButton *addFloatingAddButton(QWidget *listPage, const QString &objectName, const QString &text);
    // Puts the add button in its corner again, above the list.
    void placeAddButton();
    // The page that shows the active connection, added to the stack after
    // the list's pages: a column without margins.
    QWidget *addActivePage(const QString &objectName);
    // Shows the page of the active connection; it takes the focus when it
    // was not shown yet.
    void showActivePage();
    // What going back from the active connection does.
    virtual void leaveActive() = 0;
    // Going back by the bar's arrow or a key: leaveActive, after asking where
    // the active connection's page holds typed text.
    void leaveActiveAfterAsking();

    // The bar over the active connection, first in its page's column: the back
    // button (which leaves the active connection) and the connection's icon;
    // the page adds the rest to the row it returns.
    struct ActiveBarSpec
    {
        QString barName;
        QString backName;
        QString backText;
        MaterialIcon icon = MaterialIcon("link");
        int iconSize = 24;
        QMargins margins;
        int spacing = 0;
    };
    QHBoxLayout *addActiveBar(const ActiveBarSpec &spec);

    // The names and the delete entry of the connection cards' menus.
    struct CardSpec
    {
        QString cardName;
        QString menuButtonName;
        QString menuButtonText;
        QString menuName;
        QString testName;
        QString editName;
        QString deleteName;
        MaterialIcon deleteIcon = MaterialIcon("delete");
        QColor deleteColor;
    };
    // What a card's click and its menu entries do with the connection.
    // `remove` (its question included) runs one at a time: the cards' menus
    // wait while one runs.
    struct CardActions
    {
        std::function<void()> open;
        std::function<void()> test;
        std::function<void()> edit;
        std::function<QCoro::Task<void>()> remove;
    };
    // Adds a card of one connection to `list`: `leading`, the name over the
    // address, `trailing` (may be null) and the menu ("Test Connection",
    // "Edit", "Delete").
    ListTile *addConnectionCard(RowList *list, const CardSpec &spec, const QString &name, const QString &url,
                                QWidget *leading, QWidget *trailing, CardActions actions);
    // The one way a card's delete goes out: `send` deletes the connection
    // `id` at the service, unless a delete of it is underway already (from
    // this page or one opened again), which is refused in words. After one
    // whose answer did not come, and on a refusal, `gone` looks the
    // connection up at the service (dropping it from the list where it is
    // gone there): a connection gone is what the delete asked for, and
    // nothing more is sent.
    QCoro::Task<void> deleteOnce(QString id, std::function<QCoro::Task<void>()> send,
                                 std::function<QCoro::Task<bool>()> gone);
    // The same through a connection manager of the page: `remove(id)`
    // sends, `removeIfGone(id)` looks up (and drops a connection gone).
    template <typename Manager>
    QCoro::Task<void> deleteOnceThrough(QString id, QPointer<Manager> manager)
    {
        return deleteOnce(
            id,
            [manager, id]() -> QCoro::Task<void> {
                if (manager)
                    co_await manager->remove(id);
            },
            [manager, id]() -> QCoro::Task<bool> {
                if (!manager)
                    co_return false;
                co_return co_await manager->removeIfGone(id);
            });
    }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStackedWidget *m_pages = nullptr;
    QWidget *m_activePage = nullptr;
    QWidget *m_listPage = nullptr;
    QToolButton *m_addButton = nullptr;
    // The cards' deletes.
    SubmitGuard *m_removes = nullptr;
};

} // namespace halvo_pluggable_ui
