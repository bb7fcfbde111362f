#pragma once

#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QScrollArea>
#include <QStackedWidget>
#include <QString>

#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace halvo_pluggable_ui {

// The list building blocks that many screens share:
// - RowList: a scrolling column of rows, rebuilt as a whole;
// - LoadStateView: where a list loads into (loading, error with "Retry",
//   empty state, content);
// - ListTile: one row of a list (leading icon, title, subtitle, trailing
//   widgets), clickable;
// - ToggleSwitch: an on/off switch.

// A scrolling column of rows, rebuilt as a whole. The rows stand in the
// readable measure: in a wide window a row's trailing parts (a status, a
// menu) stay within reach of its text.
class RowList : public QScrollArea
{
    Q_OBJECT
public:
    explicit RowList(const QString &name, QWidget *parent = nullptr);
    // The parent for new rows.
    QWidget *rows() const;
    // Takes the rows out; they are deleted once the current event is done
    // (one of them may be sending the signal being handled).
    void clear();
    void addRow(QWidget *row);

private:
    QVBoxLayout *m_column = nullptr;
};

// Where a list loads into: a centred progress ring while loading; after a
// failure an error icon, the error text in the error colour and "Retry";
// an empty state (icon, text, optional filled action); or the content.
class LoadStateView : public QStackedWidget
{
    Q_OBJECT
public:
    struct Empty
    {
        QString text;
        std::optional<MaterialIcon> icon;
        QString actionLabel; // no button when empty
        std::optional<MaterialIcon> actionIcon;
    };

    LoadStateView(QWidget *content, Empty empty, QWidget *parent = nullptr);

    // Loading first, then a failure, then the empty state, else the content.
    void showState(bool loading, const std::optional<QString> &error, bool empty);
    // The outcome of the latest load of `value`: loading while it runs, its
    // failure as `what` failed and the error's words (the page's language),
    // the empty state only after a load that succeeded with nothing
    // (`isEmpty` of its value), else the content. A failure is never drawn
    // as an empty list.
    template <typename T, typename IsEmpty>
    void showOutcome(const LatestValue<T> &value, const QString &what, IsEmpty isEmpty)
    {
        if (value.isRunning())
            showLoading();
        else if (const halvo_log::CaughtError *failure = value.failure())
            showError(halvo_log::failureMessage(what, *failure, screenLanguage(this)));
        else if (isEmpty(*value.value()))
            showEmpty();
        else
            showContent();
    }
    void showLoading();
    void showError(const QString &text);
    void showEmpty();
    void showContent();

    bool isLoadingShown() const;
    bool isErrorShown() const;
    bool isEmptyShown() const;
    QString errorText() const;

    // As tall as the state it shows, not as its tallest state: a short list
    // in a card is not stretched to the height of the failure's page.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void retryRequested();
    void emptyActionRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The retry button's text in the language of the page it is on.
    void showRetryText();
    // Shows `page`; the focus on the state it replaces goes with it.
    void showPage(QWidget *page);

    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_content = nullptr;
};

// One row of a list: optional leading icon, title, optional subtitle and
// trailing widgets, on an optional background. Title and subtitle take one
// line each and are cut with "…" where the row is short. Clicking it or pressing
// Return or Space on it emits clicked().
class ListTile : public QFrame
{
    Q_OBJECT
public:
    explicit ListTile(QWidget *parent = nullptr);

    void setIndent(int pixels);
    void setLeading(QWidget *widget);
    ElidedLabel *title() const { return m_title; }
    ElidedLabel *subtitle() const { return m_subtitle; }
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
    ElidedLabel *m_title = nullptr;
    ElidedLabel *m_subtitle = nullptr;
    QColor m_background;
    bool m_clickable = true;
};

// An on/off switch: a rounded track with a thumb, in the primary colour
// when on. Checkable; clicked() as any button.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace halvo_pluggable_ui
