#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace halvo_pluggable_ui {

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
    // The page that shows the active connection.
    void setActivePage(QWidget *page) { m_activePage = page; }
    // What going back from the active connection does.
    virtual void leaveActive() = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStackedWidget *m_pages = nullptr;
    QWidget *m_activePage = nullptr;
    QWidget *m_listPage = nullptr;
    QToolButton *m_addButton = nullptr;
};

} // namespace halvo_pluggable_ui
