#pragma once

#include <exception>
#include <functional>

#include "gateway_admin/state/async_value.h"
#include "halvo_pluggable_ui/core/material_icons.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QString>

class QLabel;
namespace halvo_pluggable_ui {
class DialogSave;
} // namespace halvo_pluggable_ui
class QTabBar;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace gateway_admin {

// A section heading of a gateway screen ("Overview", "Services", ...).
QLabel *gatewayHeading(const QString &text, QWidget *parent);
// A card: rounded, framed, on the surface colour.
QFrame *gatewayCard(QWidget *parent);
// A scrolling column of cards: the page's margin round them and `gap`
// pixels between them.
halvo_pluggable_ui::RowList *gatewayCardList(const QString &name, QWidget *parent, int gap = 10);
// A plain-text label; `pixelSize` 0 keeps the font's size.
QLabel *gatewayText(const QString &text, QWidget *parent, int pixelSize = 0, const QColor &color = {});
// The same on one line, cut with "…" to its width (the tooltip shows it whole).
QLabel *gatewayElidedText(const QString &text, QWidget *parent, int pixelSize = 0, const QColor &color = {});
// A centred progress ring.
QWidget *gatewayProgress(QWidget *parent);
// Whether the gateway has an address (after configureDependencies).
bool gatewayConfigured();
// The line a screen shows while no gateway address is configured, or null
// when one is.
QLabel *gatewayNotConfiguredNotice(QWidget *parent);
// The column of a screen, without margins, with the notice of a missing
// gateway address at its top.
QVBoxLayout *gatewayScreenColumn(QWidget *screen);
// The tabs over a screen's lists, flat and as wide as their texts.
QTabBar *gatewayTabs(const QString &objectName, const QStringList &labels, QWidget *parent);
// The row of a screen's tabs with the screen's add button at its end (the
// shell shows a screen without its plug-in's app bar, so the screen offers
// the action itself), at the bottom of `column`.
QToolButton *addGatewayTabRow(QVBoxLayout *column, QTabBar *tabs, const QString &addName, const QString &addText,
                              QWidget *parent);
// The bold title of a card.
QLabel *gatewayCardTitle(const QString &text, const QString &objectName, QWidget *card);

// The line under a dialog's form in `column` that says why its save (run by
// `save`) failed: `what` could not be done, then the failure's words, in
// English, logged under `source`.
QLabel *addSaveFailureLine(halvo_pluggable_ui::DialogSave *save, QVBoxLayout *column, const QString &what,
                           const QString &source);

class GatewayProviders;
// The badge of the pending requests: their count when there are any, "!"
// with its tooltip when the list failed to load (never hidden as if there
// were none), else hidden.
void showPendingRequestsBadge(QLabel *badge, const GatewayProviders &providers);

} // namespace gateway_admin

#include <qcoro/qcorotask.h>

namespace gateway_admin {

// Brings `held` to the front, or opens the dialog `make()` makes as `held`;
// it is deleted when closed.
template <typename Dialog, typename Make>
void openGatewayDialog(QPointer<Dialog> &held, Make make)
{
    if (held) {
        held->raise();
        return;
    }
    held = make();
    held->setAttribute(Qt::WA_DeleteOnClose);
    held->open();
}

// A label showing one icon of the icon font.
QLabel *gatewayIcon(halvo_pluggable_ui::MaterialIcon icon, const QColor &color, int size, QWidget *parent);
// Asks a yes/no question in a window-modal dialog: `title`, `text`,
// "Cancel" and the action (red when `destructive`). Cancel is the default
// button and has the focus: Return cancels. True only when the action was
// pressed and `parent` is still there.
QCoro::Task<bool> gatewayConfirm(QWidget *parent, QString title, QString text, QString action, bool destructive);
// Awaits a change the user asked for from a list (a delete, a revoke, a
// switch): a failure is logged and said in the window's message bar as
// `what` failed and its words, while `anchor` is there. Whether it went
// through.
QCoro::Task<bool> gatewayChange(QWidget *anchor, QString what, QCoro::Task<void> request);
// A refusal of the gateway that may only say a decision was taken already:
// the record is not there, or no longer in the state the decision needs.
bool gatewayMaySayDecidedAlready(const std::exception_ptr &failure);
// A change of a record (a delete, a revoke, a switch) that goes out once:
// `send` makes it; after one whose answer did not come, or a refusal the
// gateway gives for a record changed already (not there, a conflict),
// `taken` reads the record and tells whether it stands as `decided` asked,
// and nothing more is sent where it does.
QCoro::Task<void> gatewayDecideOnce(const QWidget *page, QString target, QString record, QString decided,
                                    std::function<QCoro::Task<void>()> send, std::function<QCoro::Task<bool>()> taken);
// Gives an error page (of a LoadStateView) no retry button: for a failure
// that trying again cannot mend (a service that is not configured). A
// failed load offers its retry.
void hideRetryButton(QWidget *stateView);

// The value of a fetched list once it is there; until then `view` shows
// loading (also without a list to show) or the failure ("Error: ...") and
// the answer is null. A list whose latest poll failed is not shown as
// current: its failure is.
template <typename T>
const T *settledValue(halvo_pluggable_ui::LoadStateView *view, const AsyncValue<T> *state)
{
    if (!state || (!state->value && !state->error)) {
        view->showLoading();
        return nullptr;
    }
    if (state->error) {
        view->showError(u"Error: "_qs + state->error.value_or(QString()));
        return nullptr;
    }
    return &*state->value;
}

} // namespace gateway_admin
