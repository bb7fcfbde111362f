#pragma once

#include <QColor>
#include <QPointer>

#include <coroutine>
#include <optional>
#include <QWidget>

class QFrame;
class QPropertyAnimation;
class QVBoxLayout;

namespace halvo_pluggable_ui {

// A modal sheet that rises from the bottom of a window over a scrim. It
// either takes a share of the window's height that its drag handle changes
// within bounds (dragging below the least share closes it), or fits its
// content up to the largest share. A click on the scrim, Escape or a drag
// below the least share closes it, after asking where it holds what the
// user typed (closeAfterAskingAboutWork); close() closes it at once. It
// deletes itself when closed. Nothing waits for it.
class BottomSheet : public QWidget
{
    Q_OBJECT
public:
    struct Size
    {
        qreal initial = 0.6;
        qreal min = 0.3;
        qreal max = 0.9;
        bool fitContent = false; // height of the content, at most `max`
        bool dragHandle = true;
    };
    // How the sheet looks beyond the defaults.
    struct Style
    {
        int cornerRadius = 28;
        // The scrim's colour and opacity; the scheme's scrim at 32 % when
        // unset.
        std::optional<QColor> scrim;
        // The panel rises from one panel height below (out-cubic).
        bool slideIn = false;
        // The panel spans the whole width of the window.
        bool fullWidth = false;
    };

    // Opens a sheet over the window of `context` with `content` (taken over).
    static BottomSheet *open(QWidget *context, QWidget *content, Size size);
    static BottomSheet *open(QWidget *context, QWidget *content, Size size, Style style);

    QWidget *content() const { return m_content; }
    QFrame *panel() const { return m_panel; }
    // Whether close() has run (the sheet goes with the next event cycle).
    bool isClosing() const { return m_closing; }
    // The share of the window's height the sheet takes now.
    qreal extent() const { return m_extent; }
    void setExtent(qreal extent);

    // The sheet a widget stands in, or null.
    static BottomSheet *of(QWidget *widget);

public slots:
    void close();

signals:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    BottomSheet(QWidget *window, QWidget *content, Size size, Style style);
    void place();

    Size m_size;
    Style m_style;
    qreal m_extent;
    QFrame *m_panel = nullptr;
    QWidget *m_handle = nullptr;
    QWidget *m_content = nullptr;
    bool m_closing = false;
    int m_dragStartY = 0;
    qreal m_dragStartExtent = 0;
    bool m_dragging = false;
    // The rise of a sheet that slides in, while it runs.
    QPointer<QPropertyAnimation> m_slide;
};

// A navigation entry (the rail's, the bottom bar's). A click on it beside an
// open sheet that holds user work asks first; on "Verwerfen" the sheet goes
// and the entry clicked is opened. A click beside a sheet that holds nothing
// only closes the sheet.
void markAsNavigationEntry(QWidget *entry);

// co_await BottomSheetClosed{sheet}: resumes on the event loop once the
// sheet has closed, or at once when it goes without closing (with its
// window or its owner). Never blocks.
struct BottomSheetClosed
{
    BottomSheet *sheet = nullptr;

    bool await_ready() const noexcept { return sheet == nullptr; }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept {}
};

} // namespace halvo_pluggable_ui
