/*
 * Switches a tab bar between names and bare icons as its width allows. The names live in m_names
 * by tab index, because the tabs' own texts are emptied while icons stand alone. Adding or
 * removing a tab updates that list, puts the names back and calls fit, which measures and chooses
 * again; a resize calls fit alone.
 */
#include "halvo_pluggable_ui/views/kit/fitting_tab_bar.h"

#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionTab>

namespace halvo_pluggable_ui {

FittingTabBar::FittingTabBar(QWidget *parent)
    : QTabBar(parent)
{
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideRight);
}

QString FittingTabBar::tabName(int index) const
{
    return index >= 0 && index < m_names.size() ? m_names.at(index) : QString();
}

int FittingTabBar::iconOnlyWidth(int index) const
{
    QStyleOptionTab option;
    initStyleOption(&option, index);
    // Without its text the tab is measured as it looks in icon mode.
    option.text.clear();
    // As QTabBar measures a tab: the icon and its padding, the style's
    // space, then what the style adds round it.
    const int space = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
    const int icon = option.icon.isNull() ? 0 : iconSize().width() + 4;
    const QSize content(icon + space, iconSize().height());
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, content, this).width();
}

QSize FittingTabBar::minimumSizeHint() const
{
    const QSize least = QTabBar::minimumSizeHint();
    bool allIcons = count() > 0;
    int width = 0;
    for (int index = 0; index < count(); ++index) {
        allIcons = allIcons && !tabIcon(index).isNull();
        if (isTabVisible(index))
            width += iconOnlyWidth(index);
    }
    // One tab without an icon, even a hidden one, rules out icon mode, as in fit; Qt's own minimum
    // then stands.
    return allIcons ? QSize(std::min(width, least.width()), least.height()) : least;
}

QSize FittingTabBar::minimumTabSizeHint(int index) const
{
    // Qt's least tab shows two letters of the name and "...": ours its
    // first four and "…", or the whole name where it is that short.
    constexpr int kLeastLetters = 4;
    const QSize whole = tabSizeHint(index);
    QString name = tabText(index);
    // Counts letters as shown: "&&" is a literal ampersand and a single "&" marks a shortcut, so
    // "R&&D &Files" becomes "R&D Files".
    name.replace(u"&&"_qs, u"\x01"_qs).remove(u'&').replace(u'\x01', u'&');
    if (name.size() <= kLeastLetters)
        return whole;
    const QFontMetrics metrics = fontMetrics();
    // A name 80 wide whose cut form takes 35 gives 80 - 35 - 1 = 44, so a tab of 120 may shrink to
    // 76. Where "…" is wider than the letters it replaces, cut is negative and the tab keeps its
    // whole width.
    const int cut = metrics.horizontalAdvance(name) - metrics.horizontalAdvance(name.left(kLeastLetters) + u'…') - 1;
    return {std::max(QTabBar::minimumTabSizeHint(index).width(), whole.width() - std::max(cut, 0)), whole.height()};
}

void FittingTabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    if (m_fitting)
        return;
    m_names.insert(index, tabText(index));
    showNames(true);
    fit();
}

void FittingTabBar::tabRemoved(int index)
{
    QTabBar::tabRemoved(index);
    if (m_fitting)
        return;
    if (index >= 0 && index < m_names.size())
        m_names.removeAt(index);
    // The names must be back before fit, which can measure them only while they are on the tabs.
    showNames(true);
    fit();
}

void FittingTabBar::resizeEvent(QResizeEvent *event)
{
    fit();
    QTabBar::resizeEvent(event);
}

void FittingTabBar::showNames(bool show)
{
    if (show == m_showsNames && show)
        return;
    // Changing a tab's text lays the bar out again; the flag makes a fit reached from there return
    // at once.
    m_fitting = true;
    for (int index = 0; index < count(); ++index) {
        const QString name = tabName(index);
        setTabText(index, show ? name : QString());
        setTabToolTip(index, show ? QString() : plainToolTip(name));
        setAccessibleTabName(index, name);
    }
    m_showsNames = show;
    m_fitting = false;
}

void FittingTabBar::fit()
{
    if (m_fitting)
        return;
    // In icon mode the last measured width is kept: if the names need 300, icons show at 280 and
    // the names return at 300.
    if (m_showsNames) {
        // The least width of the tabs with their names cut, measured while
        // the names are on them.
        m_namedMinimum = 0;
        for (int index = 0; index < count(); ++index) {
            if (isTabVisible(index))
                m_namedMinimum += minimumTabSizeHint(index).width();
        }
    }
    bool allIcons = count() > 0;
    for (int index = 0; index < count(); ++index)
        allIcons = allIcons && !tabIcon(index).isNull();
    const bool named = !allIcons || m_namedMinimum <= width();
    if (named != m_showsNames)
        showNames(named);
}

} // namespace halvo_pluggable_ui
