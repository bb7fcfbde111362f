/*
 * Supplies the gateway screens with their labels, cards and tab rows, and with the steps around a
 * change sent to the service. The widgets are created under a Qt parent, which owns them.
 * gatewayConfirm asks first, gatewayChange awaits a request and reports its failure, and
 * gatewayDecideOnce sends a decision that may already have been taken. A screen can be destroyed
 * while such a coroutine waits, so the first two hold it through a QPointer and test that after
 * waiting.
 */
#include "gateway_admin/views/gateway_view_helpers.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"

#include "gateway_admin/services/gateway_http_client.h"
#include "gateway_admin/state/gateway_state.h"
#include "gateway_admin/state/gateway_locator.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"

#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_log/models/caught_error.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace gateway_admin {

using halvo_pluggable_ui::bubbleScheme;
using halvo_pluggable_ui::cssColor;

QLabel *gatewayHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(20);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QFrame *gatewayCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"gatewayCard"_qs);
    const auto &scheme = bubbleScheme();
    // The object name in the selector limits the style to the card itself. QLabel derives from
    // QFrame, so a bare "QFrame" would draw the border and background around each label inside the
    // card too. Code that renames a card has to change the selector with it.
    card->setStyleSheet(u"QFrame#gatewayCard { background-color: %1; border: 1px solid %2; border-radius: 12px; }"_qs
                            .arg(cssColor(scheme.surfaceContainerLow), cssColor(scheme.outlineVariant)));
    return card;
}

namespace {

QLabel *styledText(QLabel *label, int pixelSize, const QColor &color)
{
    // Texts can come from records, and QLabel would by default show one that looks like rich text
    // as formatted. Plain text shows it letter by letter.
    label->setTextFormat(Qt::PlainText);
    // A size of 0 keeps the label's own font size and an invalid colour keeps its own colour. The
    // notice for a missing configuration passes 0 for that reason.
    if (pixelSize > 0) {
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        label->setFont(font);
    }
    if (color.isValid())
        halvo_pluggable_ui::setTextColor(label, color);
    return label;
}

} // namespace

halvo_pluggable_ui::RowList *gatewayCardList(const QString &name, QWidget *parent, int gap)
{
    auto *list = new halvo_pluggable_ui::RowList(name, parent);
    // The margins and the gap apply only if the rows are in a vertical box layout; with another
    // layout the list keeps its own spacing.
    if (auto *column = qobject_cast<QVBoxLayout *>(list->rows()->layout())) {
        column->setContentsMargins(16, 12, 16, 12);
        column->setSpacing(gap);
    }
    return list;
}

QLabel *gatewayText(const QString &text, QWidget *parent, int pixelSize, const QColor &color)
{
    return styledText(new QLabel(text, parent), pixelSize, color);
}

QLabel *gatewayElidedText(const QString &text, QWidget *parent, int pixelSize, const QColor &color)
{
    return styledText(new halvo_pluggable_ui::ElidedLabel(text, parent), pixelSize, color);
}

QLabel *addSaveFailureLine(halvo_pluggable_ui::DialogSave *save, QVBoxLayout *column, const QString &what,
                           const QString &source)
{
    // The line's parent is taken from the column, so the column must already be set on the dialog:
    // a loose layout has no parent widget.
    QLabel *line = gatewayText(QString(), column->parentWidget(), 13, halvo_pluggable_ui::bubbleScheme().error);
    line->setObjectName(u"saveFailure"_qs);
    line->setWordWrap(true);
    line->hide();
    column->addWidget(line);
    // Both strings are captured by copy, because the function is kept for later failures, when the
    // caller's references may be gone.
    save->showFailureIn(line, [what, source](std::exception_ptr failure) {
        return halvo_log::reportedFailure(halvo_log::CaughtError::fromExceptionPtr(failure), source, what,
                                          platform::Language::english);
    });
    return line;
}

QWidget *gatewayProgress(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(u"gatewayProgress"_qs);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 16, 0, 16);
    auto *ring = new halvo_pluggable_ui::ProgressRing(28, 3.0, holder);
    ring->setColor(bubbleScheme().primary);
    row->addStretch(1);
    row->addWidget(ring);
    row->addStretch(1);
    return holder;
}

bool gatewayConfigured()
{
    ServiceLocator &locator = getIt();
    // The order matters: the client is fetched only after the locator says that one is registered.
    // A missing client and one without configuration both give false.
    return locator.isRegistered<GatewayHttpClient>() && locator.get<GatewayHttpClient>()->isConfigured();
}

QLabel *gatewayNotConfiguredNotice(QWidget *parent)
{
    // Null means that there is nothing to say, so callers test the result before adding it. The
    // configuration is looked at only now; a notice once made does not vanish by itself.
    if (gatewayConfigured())
        return nullptr;
    auto *notice = gatewayText(u"The gateway is not configured: the installation settings name no gateway address "
                               "([services] gateway)."_qs,
                               parent, 0, bubbleScheme().error);
    notice->setObjectName(u"gatewayNotConfigured"_qs);
    notice->setWordWrap(true);
    return notice;
}

// The notice, if any, is already at the top of the returned column, and the caller adds its own
// content below.
QVBoxLayout *gatewayScreenColumn(QWidget *screen)
{
    auto *column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    if (QLabel *notice = gatewayNotConfiguredNotice(screen)) {
        notice->setContentsMargins(16, 12, 16, 4);
        column->addWidget(notice);
    }
    return column;
}

QTabBar *gatewayTabs(const QString &objectName, const QStringList &labels, QWidget *parent)
{
    auto *tabs = new QTabBar(parent);
    tabs->setObjectName(objectName);
    tabs->setDrawBase(false);
    tabs->setExpanding(false);
    for (const QString &label : labels)
        tabs->addTab(label);
    return tabs;
}

// The stretch keeps the tabs on the left and the button on the right. The button is returned
// without an action; connecting it is up to the caller.
QToolButton *addGatewayTabRow(QVBoxLayout *column, QTabBar *tabs, const QString &addName, const QString &addText,
                              QWidget *parent)
{
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 0);
    bar->addWidget(tabs);
    bar->addStretch(1);
    QToolButton *add = halvo_pluggable_ui::makeIconButton(addName, halvo_pluggable_ui::MaterialIcon("add"), addText,
                                                          QColor(), 22, parent);
    bar->addWidget(add);
    column->addLayout(bar);
    return add;
}

QLabel *gatewayCardTitle(const QString &text, const QString &objectName, QWidget *card)
{
    QLabel *title = gatewayText(text, card, 15);
    title->setObjectName(objectName);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    return title;
}

QLabel *gatewayIcon(halvo_pluggable_ui::MaterialIcon icon, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(halvo_pluggable_ui::materialQIcon(icon, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

HALVO_DIALOG_WAY({"gatewayConfirm", "gw-services", "serviceHeader / deleteService"});
// The texts are taken by value because the coroutine goes on after its caller's expression has
// ended; a reference to a temporary string would dangle once it waits.
QCoro::Task<bool> gatewayConfirm(QWidget *parent, QString title, QString text, QString action, bool destructive)
{
    QPointer<QWidget> owner(parent);
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(u"gatewayConfirm"_qs);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    column->addWidget(gatewayHeading(title, dialog));
    QLabel *body = gatewayText(text, dialog);
    body->setObjectName(u"confirmText"_qs);
    body->setWordWrap(true);
    body->setMinimumWidth(360);
    column->addWidget(body);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(u"Cancel"_qs, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"confirmCancel"_qs);
    QPushButton *go = buttons->addButton(action, QDialogButtonBox::AcceptRole);
    go->setObjectName(u"confirmAction"_qs);
    if (destructive)
        go->setStyleSheet(u"QPushButton { color: %1; font-weight: 600; }"_qs.arg(cssColor(bubbleScheme().error)));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    // Return on no action chooses the safe answer; on a focused action it
    // presses that action.
    halvo_pluggable_ui::makeSafeAnswerDefault(cancel);
    // The dialog is a child of the parent and is destroyed with it, so it needs a guard of its own
    // for the time after the wait.
    QPointer<QDialog> guard(dialog);
    // open() returns at once and starts no nested event loop; the waiting is done by the co_await
    // below.
    dialog->open();
    cancel->setFocus();
    const std::optional<int> result = co_await halvo_pluggable_ui::DialogFinished{dialog};
    // Nothing else deletes the dialog after it closes, and without this each question would leave
    // one behind until the parent goes. deleteLater is used because the coroutine may be resumed
    // from within the dialog's own signal.
    if (guard)
        guard->deleteLater();
    // Only an accepted dialog whose parent still exists gives true. Cancel, Escape, an empty
    // result or a vanished parent give false, so after true the caller has its widget.
    co_return owner && result == QDialog::Accepted;
}

QCoro::Task<bool> gatewayChange(QWidget *anchor, QString what, QCoro::Task<void> request)
{
    const QPointer<QWidget> screen(anchor);
    // True is returned only after the request has ended without an exception. A failure is caught
    // here and not passed on, so callers have to look at the returned value.
    try {
        co_await std::move(request);
        co_return true;
    } catch (...) {
        // The report is made inside the catch block, while the exception is still the current one,
        // and whether or not the screen exists. Only the message bar needs the screen.
        const QString said = halvo_log::reportedFailure(u"gateway"_qs, what, platform::Language::english);
        if (screen)
            halvo_pluggable_ui::MessageBar::showFailure(screen, said);
    }
    co_return false;
}

bool gatewayMaySayDecidedAlready(const std::exception_ptr &failure)
{
    // Rethrowing is the way to get at the type behind an exception_ptr. The pointer must not be
    // null, as rethrowing a null one is undefined.
    try {
        std::rethrow_exception(failure);
    } catch (const GatewayApiException &error) {
        // In HTTP, 404 means not found and 409 a conflict with the present state, which fits a
        // record that someone else has already decided. Other codes and other exception types give
        // false.
        return error.statusCode() == 404 || error.statusCode() == 409;
    } catch (...) {
    }
    return false;
}

QCoro::Task<void> gatewayDecideOnce(const QWidget *page, QString target, QString record, QString decided,
                                    std::function<QCoro::Task<void>()> send, std::function<QCoro::Task<bool>()> taken)
{
    halvo_pluggable_ui::DecideOnce decision(page, std::move(target), std::move(record));
    // The look-up has to be set before run starts. gatewayMaySayDecidedAlready picks the failures
    // that call for it, and taken gives the answer; the earlier attempt passed to the lambda is
    // not used, as taken needs no argument.
    decision
        .lookingUpOn(gatewayMaySayDecidedAlready)
        .lookingUp([taken](const halvo_pluggable_ui::DecideOnce::Earlier &) { return taken(); });
    // Awaiting the task here keeps the local decision object alive in this coroutine's frame until
    // run has ended.
    co_await decision.run(std::move(decided), std::move(send));
}

// The button is looked up by object name among all descendants; a view without one is left as it
// is.
void hideRetryButton(QWidget *stateView)
{
    if (auto *retry = stateView->findChild<QWidget *>(u"retryButton"_qs))
        retry->hide();
}

void showPendingRequestsBadge(QLabel *badge, const GatewayProviders &providers)
{
    // A failure is shown even when the count is 0, so that it does not look like "nothing
    // pending". A count of 3 shows "3", 0 hides the badge, and a failure shows "!" with its tool
    // tip.
    const bool failed = providers.pendingRequestsFailed();
    const int count = providers.pendingRequestCount();
    badge->setText(failed ? u"!"_qs : QString::number(count));
    halvo_pluggable_ui::setPlainToolTip(badge, failed ? u"The pending requests could not be loaded."_qs : QString());
    // The size is taken anew after the text is set, as going from 9 to 10 needs a wider badge.
    badge->adjustSize();
    badge->setVisible(failed || count > 0);
}

} // namespace gateway_admin
