#pragma once

#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QMargins;
class QScrollArea;
class QStackedWidget;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

namespace halvo_pluggable_ui {
struct ColorScheme;
}

namespace halvo_ai_kavra_app::artifacts {

// A list row that runs `onOpen` when clicked.
class PlanningRow final : public QFrame
{
public:
    using QFrame::QFrame;
    std::function<void()> onOpen;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The colour scheme the shell draws with.
const halvo_pluggable_ui::ColorScheme &planningScheme();
// One load of a root screen's tree: marks the screen loading and redraws it,
// awaits `fetch()` and, unless the screen went, keeps the failure as its
// screen shows it (`what` failed and why; the tree of an earlier load stays)
// or hands the tree to `take`, and redraws it again. True when the screen is
// still there.
template <typename T>
QCoro::Task<bool> runPlanningLoad(QObject *screen, bool &loading, std::optional<QString> &error, QString source,
                                  QString what, std::function<QCoro::Task<T>()> fetch, std::function<void(T)> take,
                                  std::function<void()> redraw)
{
    QPointer<QObject> self(screen);
    loading = true;
    error.reset();
    redraw();
    std::optional<QString> failure;
    std::optional<T> value;
    try {
        value.emplace(co_await fetch());
    } catch (...) {
        failure = halvo_log::reportedFailure(source, what);
    }
    if (!self)
        co_return false;
    loading = false;
    if (failure)
        error = failure;
    else
        take(std::move(*value));
    redraw();
    co_return true;
}

// A Material glyph of `size` pixels in `color`.
QLabel *planningIcon(halvo_pluggable_ui::MaterialIcon icon, const QColor &color, int size, QWidget *parent);
// Plain text in `pixelSize` (0 keeps the font's size), `color` and weight.
QLabel *planningText(const QString &text, QWidget *parent, int pixelSize = 0, const QColor &color = {},
                     bool semiBold = false);
// The same on one line, cut with "…" where the row is short.
halvo_pluggable_ui::ElidedLabel *planningLine(const QString &text, QWidget *parent, int pixelSize = 0,
                                              const QColor &color = {}, bool semiBold = false);
// The same on at most `lines` lines, the last cut with "…".
halvo_pluggable_ui::ElidedLabel *planningLines(const QString &text, int lines, QWidget *parent, int pixelSize = 0,
                                               const QColor &color = {});
// The monospace font in `pixelSize`.
QFont planningMonoFont(int pixelSize);
// A rounded badge: `text` in white bold on `color`.
QLabel *planningBadge(const QString &text, const QColor &color, QWidget *parent);
// A one-pixel horizontal line.
QFrame *planningDivider(QWidget *parent);
// A form's multi-line field of `lines` text lines; Tab moves on.
QPlainTextEdit *planningTextArea(const QString &objectName, const QString &hint, int lines, QWidget *parent);
// The validator text under a field, hidden while the field is valid; shown
// with `text`, hidden again with an empty one.
QLabel *planningFieldError(const QString &objectName, QWidget *parent);
void showFieldError(QLabel *label, const QString &text);
// The failed-load state into `column` of `page`: an error icon, the text
// (named `textName`) and a filled "Retry" (named `retryName`) that runs `retry`.
void addPlanningErrorState(QWidget *page, QVBoxLayout *column, const QString &text, const QString &textName,
                           const QString &retryName, std::function<void()> retry);
// A rounded card named `name` that runs `onOpen`, with a band named
// `bandName` in the tenant's colour (the primary colour for an unknown one)
// across its top; the caller fills the band and the column below it.
struct TenantCard
{
    PlanningRow *card = nullptr;
    QVBoxLayout *column = nullptr;
    QFrame *band = nullptr;
};
TenantCard makeTenantCard(const QString &name, const QString &bandName, const QString &title, const QString &tenant,
                          std::function<void()> onOpen, QWidget *parent);
// The first load's state: a centred progress circle.
void addPlanningLoadingState(QWidget *page, QVBoxLayout *column);
// Takes every page out of `body`; each is deleted once control is back in
// the event loop.
void clearPlanningBody(QStackedWidget *body);
// A frameless scrolling list named `name` and the content for it, holding
// `column` with the given margins and spacing; the caller sets the content
// into the list once it is filled (a list filled after it was set keeps
// no scroll position).
struct PlanningScroll
{
    QScrollArea *scroll = nullptr;
    QWidget *content = nullptr;
    QVBoxLayout *column = nullptr;
};
PlanningScroll makePlanningScroll(const QString &name, const QMargins &margins, int spacing, QWidget *parent);

} // namespace halvo_ai_kavra_app::artifacts
