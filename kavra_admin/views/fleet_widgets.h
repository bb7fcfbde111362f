#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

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

// One line of plain text cut with an ellipsis to the width it is given; the
// whole text is its tooltip when cut.
class FleetElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit FleetElidedLabel(const QString &text, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    const QString &fullText() const { return m_text; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString m_text;
};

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

// A scrolling column of rows, rebuilt as a whole.
class FleetRowList : public QScrollArea
{
    Q_OBJECT
public:
    explicit FleetRowList(const QString &name, QWidget *parent = nullptr);
    // The parent for new rows.
    QWidget *rows() const { return widget(); }
    // Takes the rows out; they are deleted once the current event is done
    // (one of them may be sending the signal being handled).
    void clear();
    void addRow(QWidget *row);

private:
    QVBoxLayout *m_column = nullptr;
};

// A list and its detail: from `breakpoint` pixels on the list stands at
// `listWidth` with a divider and the detail beside it; below, the list
// alone fills the body and the detail is hidden.
class FleetSplitBody : public QWidget
{
    Q_OBJECT
public:
    FleetSplitBody(int breakpoint, int listWidth, QWidget *list, QWidget *detail, QWidget *parent = nullptr);
    bool isWide() const { return m_wide; }

signals:
    void wideChanged(bool wide);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply();

    int m_breakpoint;
    int m_listWidth;
    QWidget *m_list;
    QWidget *m_divider;
    QWidget *m_detail;
    bool m_wide = false;
};

// Where a list loads into: a centred progress ring while loading; after a
// failure an error icon, the error text in the error colour and "Retry";
// an empty state (icon, text, optional filled action); or the content.
class FleetLoadState : public QStackedWidget
{
    Q_OBJECT
public:
    struct Empty
    {
        QString text;
        std::optional<halvo_pluggable_ui::MaterialIcon> icon;
        QString actionLabel; // no button when empty
        std::optional<halvo_pluggable_ui::MaterialIcon> actionIcon;
    };

    FleetLoadState(QWidget *content, Empty empty, QWidget *parent = nullptr);

    // Loading first, then a failure, then the empty state, else the content.
    void showState(bool loading, const std::optional<QString> &error, bool empty);
    void showLoading();
    void showError(const QString &text);
    void showEmpty();
    void showContent();

    bool isLoadingShown() const;
    bool isErrorShown() const;
    bool isEmptyShown() const;
    QString errorText() const;

signals:
    void retryRequested();
    void emptyActionRequested();

private:
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_content = nullptr;
};

// One row of a list: optional leading icon, title, optional subtitle and
// trailing widgets, on an optional background. Clicking it or pressing
// Return or Space on it emits clicked().
class FleetTile : public QFrame
{
    Q_OBJECT
public:
    explicit FleetTile(QWidget *parent = nullptr);

    void setIndent(int pixels);
    void setLeading(QWidget *widget);
    QLabel *title() const { return m_title; }
    QLabel *subtitle() const { return m_subtitle; }
    void setTitle(const QString &text, const QFont &font);
    void setSubtitle(const QString &text, const QFont &font, const QColor &color = {});
    void addTrailing(QWidget *widget);
    void setBackground(const QColor &color);
    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }
    // The background, or invalid when none.
    QColor background() const { return m_background; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_row = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QColor m_background;
    bool m_clickable = true;
};

// An on/off switch: a rounded track with a thumb, in the primary colour
// when on. Checkable; clicked() as any button.
class FleetSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit FleetSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kavra_admin
