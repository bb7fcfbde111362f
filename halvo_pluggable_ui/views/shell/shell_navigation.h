#pragma once

#include "halvo_pluggable_ui/core/shell_config.h"
#include "halvo_pluggable_ui/core/shell_layout.h"
#include "halvo_pluggable_ui/plugins/navigation_item.h"

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QWidget>

class QScrollArea;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace halvo_pluggable_ui {

// How a navigation entry is drawn.
enum class NavEntryForm { collapsedRail, extendedRail, drawer, bottomBar };

// One navigation entry: icon (the selected icon while selected, with a count
// badge), label and selection mark. Object name "navItem:<id>"; the property
// "selected" tells whether it is the selected entry. Under the icon of the
// collapsed rail and the bottom bar the label wraps to a second line rather
// than being cut on one ("Audit Tr…" and "Audit …" would not tell two
// entries apart); the property "shownLabel" holds the lines as drawn.
class NavEntryButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QString shownLabel READ shownLabel)

public:
    NavEntryButton(NavigationItem item, NavEntryForm form, bool selected, bool showLabel = true, int indent = 0,
                   QWidget *parent = nullptr);

    QSize sizeHint() const override;
    const NavigationItem &item() const { return m_item; }
    // The label as drawn, its lines joined by LF; empty where none shows.
    QString shownLabel() const;
    void setSelected(bool selected);
    // Whether it draws the hover background: the pointer entered it and has
    // not left it since, nor did its list scroll it away from the pointer.
    bool showsHover() const { return m_hovered && !m_selected; }
    // The list scrolled: Qt tells the entry under a still pointer nothing, so
    // the list drops the hover until the pointer moves again.
    void dropHover();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Under the icon: the collapsed rail and the bottom bar.
    bool labelUnderIcon() const;
    QFont labelFont() const;
    // The label's font at this width: smaller where a word would not fit.
    QFont labelFontAt(int width) const;
    // The room of the label under the icon, at `width`.
    QRectF labelUnderIconBox(int width, qreal top) const;
    QString labelLinesAt(int width) const;
    NavigationItem m_item;
    bool m_hovered = false;
    NavEntryForm m_form;
    bool m_selected;
    bool m_showLabel;
    int m_indent;
};

// The header of a named group: in lists with labels a row with the name in
// capitals and an expand icon; in the collapsed rail a short bar. Tapping it
// toggles the group. Object name "navGroup:<name>".
class NavGroupHeader : public QAbstractButton
{
    Q_OBJECT

public:
    NavGroupHeader(QString name, bool expanded, bool holdsSelected, bool asBar, int indent = 0,
                   QWidget *parent = nullptr);

    QSize sizeHint() const override;
    bool holdsSelected() const { return m_holdsSelected; }
    void setHoldsSelected(bool holds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    bool m_expanded;
    bool m_holdsSelected;
    bool m_asBar;
    int m_indent;
};

// The entries of the rail or the drawer, grouped when a named group exists.
// It keeps which groups the user collapsed for as long as it lives.
class NavList : public QWidget
{
    Q_OBJECT

public:
    NavList(bool groupsItems, QWidget *parent = nullptr);

    void setModel(const QList<NavigationItem> &items, int selectedIndex, NavEntryForm form, bool showLabels);
    bool isGroupExpanded(const QString &name) const { return m_expanded.value(name, true); }
    // The shown entry of the selected item, else the header of its collapsed
    // group; null when neither shows.
    QWidget *selectedEntry() const;

signals:
    void itemChosen(int index);
    // A group header folded or opened its group.
    void groupToggled();

private:
    void rebuild();
    // Moves the selection marks in place, so the list keeps its entries
    // (and the scroller its position) when only the selection changed.
    void markSelected();

    bool m_groupsItems;
    QList<NavigationItem> m_items;
    int m_selected = 0;
    NavEntryForm m_form = NavEntryForm::collapsedRail;
    bool m_showLabels = true;
    QHash<QString, bool> m_expanded;
    QWidget *m_content = nullptr;
};

// The navigation rail: an extend toggle above the entry list, 72 pixels
// wide collapsed and 256 extended.
class ShellNavigationRail : public QWidget
{
    Q_OBJECT

public:
    ShellNavigationRail(const NavigationConfig &config, QWidget *parent = nullptr);

    // `room`: whether extending fits beside the page; where it does not,
    // the toggle says that extending closes the chat.
    void setModel(const QList<NavigationItem> &items, int selectedIndex, bool extended, bool room = true);
    NavList *list() const { return m_list; }

signals:
    void itemChosen(int index);
    void extendedChangeRequested(bool extended);

private:
    NavigationConfig m_config;
    bool m_extended = false;
    QToolButton *m_toggle = nullptr;
    NavList *m_list = nullptr;
    QScrollArea *m_scroller = nullptr;
    // Scrolls the open page's entry into view after the rail changed its
    // form, once the list is laid out anew.
    void revealSelected();
    bool m_revealSelected = false;
};

// The drawer's panel: the configured header above the entry list.
class ShellDrawer : public QWidget
{
    Q_OBJECT

public:
    ShellDrawer(const NavigationConfig &config, const BuildContext &context, QWidget *parent = nullptr);

    void setModel(const QList<NavigationItem> &items, int selectedIndex);
    NavList *list() const { return m_list; }

signals:
    void itemChosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NavList *m_list = nullptr;
};

// The bottom bar: one destination per item.
class ShellBottomNav : public QWidget
{
    Q_OBJECT

public:
    ShellBottomNav(const QList<NavigationItem> &items, int selectedIndex, QWidget *parent = nullptr);

signals:
    void itemChosen(int index);
};

// The tab bar: one tab per item, scrolling when there are more than four.
QTabBar *makeShellTabBar(const QList<NavigationItem> &items, int selectedIndex, QWidget *parent = nullptr);

} // namespace halvo_pluggable_ui
