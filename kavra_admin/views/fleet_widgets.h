#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/split_body.h"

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


// A list and its detail beside it, or its page where the list stands alone.
using FleetSplitBody = halvo_pluggable_ui::SplitBody;

} // namespace kavra_admin
