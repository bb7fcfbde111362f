#pragma once

#include "halvo_attention/services/halvo_attention_client.h"
#include "halvo_pluggable_ui/core/material_icons.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class SplitBody;
}

namespace attention_admin {

// The least widths of a split view's list (a row's facts: state, category,
// age and sender, each with a few letters) and of the detail pane beside it:
// below them the list stands alone and a tap opens the detail as a page.
constexpr int kAttentionMinListWidth = 320;
constexpr int kAttentionMinDetailWidth = 360;
// The width from which a split view shows the detail pane beside its list.
constexpr int kAttentionSplitWidth = kAttentionMinListWidth + 1 + kAttentionMinDetailWidth;

// The list beside the detail pane (`kListWidth` wide at most) where both
// keep their least widths, else the list alone with the pane on a page over
// it while a record is open (the kit's SplitBody).
halvo_pluggable_ui::SplitBody *attentionSplitBody(QWidget *list, int listWidth, QWidget *detail, QWidget *parent);

// The detail pane of a split view, on the list's ground so that the two read
// as one surface.
QScrollArea *attentionDetailPane(const QString &objectName, QWidget *parent);

// The frame of the attention list views: a top bar with a count, the view's
// buttons and a refresh button; below it a list pane and, where both keep
// their least widths (kAttentionSplitWidth), a detail pane beside a list
// 360 wide at most. Where the detail pane is not shown, the pane shows on a
// page over the list while a record is open.
class AttentionSplitView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSplitWidth = kAttentionSplitWidth;
    static constexpr int kListWidth = 360;

    AttentionSplitView(const QString &name, std::function<void()> onRefresh, QWidget *parent = nullptr);

    // Buttons go here, before the refresh button.
    QHBoxLayout *actions() const { return m_actions; }
    void setCount(const QString &text);

    void showSpinner();
    // The panel replaces whatever the list pane showed.
    void showPanel(QWidget *panel);
    // One row per widget, top to bottom.
    void showRows(const QList<QWidget *> &rows);
    // The detail pane's new content.
    void setDetail(QWidget *content);

    bool showsDetailPane() const;
    bool showsPage() const;
    // The pane shows the record the user opened, called `title`.
    void openDetail(const QString &title);
    void closeDetail();

private:
    QHBoxLayout *m_actions = nullptr;
    QLabel *m_count = nullptr;
    halvo_pluggable_ui::SplitBody *m_body = nullptr;
    QStackedWidget *m_list = nullptr;
    QScrollArea *m_detail = nullptr;
};

// A row of an attention list: a leading widget, a title, a subtitle cut to
// one line and an optional trailing widget; highlighted when selected.
class AttentionListRow : public QFrame
{
    Q_OBJECT
public:
    AttentionListRow(QWidget *leading, const QString &title, const QString &subtitle, QWidget *trailing,
                     bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_selected;
};

// A centred spinner.
QWidget *attentionSpinner(QWidget *parent);
// A scroll area without frame or horizontal bar around `content`.
QScrollArea *attentionScroller(QWidget *content, QWidget *parent);
// Outside text, wrapped and selectable.
QLabel *attentionText(const QString &text, int pixelSize, QFont::Weight weight, QWidget *parent);
// The same in a monospace face.
QLabel *attentionMonoText(const QString &text, int pixelSize, QWidget *parent);
// A circle of `diameter` filled with `fill`, holding a short text or an icon.
QLabel *attentionCircle(const QString &text, bool icon, int diameter, const QColor &fill, const QColor &ink,
                        QWidget *parent);
// A pill with text in `color` on the same colour at 10 %.
QLabel *attentionPill(const QString &text, const QColor &color, QWidget *parent);
// A rounded banner with an icon and a text in `color` on the same colour at 10 %.
QFrame *attentionBanner(halvo_pluggable_ui::MaterialIcon icon, const QString &text, const QColor &color,
                        QWidget *parent);
// The failed-load panel with an outlined "Retry".
QWidget *attentionFailedPanel(const QString &title, const QString &hint, std::function<void()> onRetry);

} // namespace attention_admin
