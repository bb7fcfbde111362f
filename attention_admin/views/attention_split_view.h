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

namespace attention_admin {

// The least widths of a split view's list (a row's facts: state, category,
// age and sender, each with a few letters) and of the detail pane beside it:
// below them the list stands alone and a tap opens the detail as a page.
constexpr int kAttentionMinListWidth = 320;
constexpr int kAttentionMinDetailWidth = 360;
// The width from which a split view shows the detail pane beside its list.
constexpr int kAttentionSplitWidth = kAttentionMinListWidth + 1 + kAttentionMinDetailWidth;

// The pages of a split view: the view itself at the bottom and, where the
// detail pane is not shown, one page over it with a back button and a title.
class AttentionPageStack
{
public:
    // Fills `view` with the stack; the view's own page comes first.
    explicit AttentionPageStack(QWidget *view);

    QStackedWidget *stack() const { return m_pages; }
    // Whether the view is wide enough for the detail pane.
    bool showsDetailPane() const;
    bool showsPage() const;
    // Removes the page, if there is one, and shows the view.
    void close();

    // A new page (the old one closed): its bar holds the back button, which
    // calls `onBack`, and `title`; a divider follows. The caller adds to the
    // bar and the column and then shows it.
    struct Page
    {
        QWidget *widget;
        QVBoxLayout *column;
        QHBoxLayout *bar;
    };
    Page makePage(const QString &objectName, const QString &backName, const QString &title,
                  const QString &titleName, std::function<void()> onBack);
    void showPage(QWidget *page);

    // The list beside the detail pane (`listWidth` wide at most) where the
    // view shows it, else the list alone; the page gives way to the pane,
    // and where the view folds, `onFold` (setOnFold) opens what the pane
    // showed as the page.
    void layOutSplit(QWidget *list, int listWidth, QWidget *divider, QWidget *detail);
    // Called where the view becomes too narrow for the pane while no page
    // shows: the view opens its selection's page, so that what was open
    // stays open.
    void setOnFold(std::function<void()> onFold) { m_onFold = std::move(onFold); }

private:
    QWidget *m_view;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_page = nullptr;
    std::function<void()> m_onFold;
    bool m_wide = false;
};

// The detail pane of a split view, on the list's ground so that the two read
// as one surface.
QScrollArea *attentionDetailPane(const QString &objectName, QWidget *parent);

// The frame of the attention list views: a top bar with a count, the view's
// buttons and a refresh button; below it a list pane and, where both keep
// their least widths (kAttentionSplitWidth), a detail pane beside a list
// 360 wide at most. Where the detail pane is not shown, a page over the
// whole view takes its place.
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
    // What opens the selection's page where the view folds.
    void setOnFold(std::function<void()> onFold) { m_pages.setOnFold(std::move(onFold)); }
    // A page with a back button and a title, over the view.
    void openPage(const QString &title, QWidget *body);
    void closePage();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    AttentionPageStack m_pages;
    QHBoxLayout *m_actions = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_body = nullptr;
    QStackedWidget *m_list = nullptr;
    QWidget *m_divider = nullptr;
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

// The width of a list of `listWidth` beside the detail pane in a view of
// `viewWidth`.
int attentionSplitListWidth(int viewWidth, int listWidth);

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
