#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QString>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kavra_admin {

// The fleet screens' names of the kit's list widgets.
using FleetRowList = halvo_pluggable_ui::RowList;
using FleetLoadState = halvo_pluggable_ui::LoadStateView;
using FleetTile = halvo_pluggable_ui::ListTile;
using FleetSwitch = halvo_pluggable_ui::ToggleSwitch;

// The status colours of the fleet screens (states of machines, runs and
// requests), readable on the light and the dark theme.
struct FleetColors
{
    static QColor green() { return QColor(0x4C, 0xAF, 0x50); }
    static QColor blue() { return QColor(0x21, 0x96, 0xF3); }
    static QColor orange() { return QColor(0xFB, 0x8C, 0x00); }
    static QColor red();  // the theme's error colour
    static QColor grey(); // the theme's outline colour
};

// A one-pixel line across (Qt::Horizontal) or down a screen.
QFrame *fleetDivider(Qt::Orientation orientation, QWidget *parent);
// A label in the font's size minus `smaller` pixels and the given colour
// (none: the palette's).
QLabel *fleetSmallLabel(const QString &text, int pixelSize, const QColor &color, QWidget *parent);
QFont fleetMonospaceFont(int pixelSize);
// A title of a dialog or page and a selectable, wrapping text under it.
QLabel *fleetHeading(const QString &text, int pixelSize, QWidget *parent);
QLabel *fleetBodyText(const QString &text, QWidget *parent);

// One line of plain text cut with an ellipsis to the width it is given.
using FleetElidedLabel = halvo_pluggable_ui::ElidedLabel;

// The line above a fleet screen: a small muted text at the left (counts,
// states) and the screen's controls at the right.
class FleetHeader : public QWidget
{
    Q_OBJECT
public:
    explicit FleetHeader(const QString &labelName, QWidget *parent = nullptr);
    QLabel *label() const { return m_label; }
    QHBoxLayout *row() const { return m_row; }
    // After the stretch, at the right end.
    void addControl(QWidget *widget);

private:
    QHBoxLayout *m_row = nullptr;
    QLabel *m_label = nullptr;
};


// A list and its detail: from `breakpoint` pixels on, and where the detail
// keeps at least `detailMinWidth` beside the list's least width, the list
// stands at `listWidth` (narrower down to its least where the detail needs
// the room) with a divider and the detail beside it; below, the list alone
// fills the body and the detail is hidden.
class FleetSplitBody : public QWidget
{
    Q_OBJECT
public:
    // The detail's least width beside the list, and the list's.
    static constexpr int kDetailMinWidth = 360;
    static constexpr int kListMinWidth = 280;

    FleetSplitBody(int breakpoint, int listWidth, QWidget *list, QWidget *detail, QWidget *parent = nullptr,
                   int detailMinWidth = kDetailMinWidth);
    bool isWide() const { return m_wide; }
    // The list's least width beside the detail (kListMinWidth unless set):
    // the width at which its rows still show what tells them apart (a log
    // entry's event, a session's counts). Where the detail would leave it
    // less, the list stands alone.
    void setListLeastWidth(int width);

signals:
    void wideChanged(bool wide);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply();

    int m_breakpoint;
    int m_listWidth;
    int m_listLeastWidth = kListMinWidth;
    int m_detailMinWidth;
    QWidget *m_list;
    QWidget *m_divider;
    QWidget *m_detail;
    bool m_wide = false;
    bool m_sized = false;
};




} // namespace kavra_admin
