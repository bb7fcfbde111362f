#pragma once

#include <QStringList>
#include <QTabBar>

namespace halvo_pluggable_ui {

// A tab bar whose tabs stay inside it, without scroll arrows: where the
// names do not fit they are cut with "…", and where even cut names do not
// fit and every tab has an icon, the tabs show their icons alone, the name
// in the tooltip and for assistive technology. Its least width is that of
// the icons, so it never makes its column wider. A cut name keeps at least
// its first four letters: shorter, it tells nothing of the tab. A tab's
// name is read as the tab is added.
class FittingTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit FittingTabBar(QWidget *parent = nullptr);
    // The tab's name, shown or not.
    QString tabName(int index) const;
    bool showsNames() const { return m_showsNames; }
    QSize minimumSizeHint() const override;

protected:
    QSize minimumTabSizeHint(int index) const override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();
    void showNames(bool show);
    int iconOnlyWidth(int index) const;
    QStringList m_names;
    int m_namedMinimum = 0;
    bool m_showsNames = true;
    bool m_fitting = false;
};

} // namespace halvo_pluggable_ui
