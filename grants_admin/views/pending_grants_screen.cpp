/*
 * Shows the credential grants that wait for a decision as cards, and sends the approval or denial
 * of each. A load stores the listing and whether a biometric check is available, then redraws;
 * makeRows turns the stored grants into cards. A card's button goes through m_decisions, then a
 * confirmation or the deny dialog, and then decideGrantOnce, which both kinds of decision share.
 * The page can be closed while a coroutine waits, so the coroutines copy the shared services they
 * need and test a QPointer before they touch the page again.
 */
#include "grants_admin/views/pending_grants_screen.h"

#include "gateway_admin/views/gateway_view_helpers.h"
#include "grants_admin/models/grants_texts.h"
#include "grants_admin/views/grants_widgets.h"
#include "halvo_auth/services/biometric_service.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace grants_admin {

using halvo_log::CaughtError;
using halvo_pluggable_ui::bubbleScheme;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::MessageBar;

namespace {

constexpr auto kNoCandidatesDuration = std::chrono::seconds(4);

// Where the register keeps the decisions on grants, by grant id.
QString decisionsTarget()
{
    // Approvals and denials share this target, so both kinds of decision on one grant id meet
    // under the same key.
    return u"credential-grant decisions"_qs;
}

// A grant's approval or denial, once: after one whose answer did not come,
// the pending grants tell whether it is decided already (no longer
// pending); where a vault's grants could not be read, that is not known.
QCoro::Task<void> decideGrantOnce(const QWidget *page, std::shared_ptr<CredentialGrantsProvider> provider, QString id,
                                  QString decided, std::function<QCoro::Task<void>()> send)
{
    halvo_pluggable_ui::DecideOnce decision(page, decisionsTarget(), id);
    decision.lookingUp([provider, id](const halvo_pluggable_ui::DecideOnce::Earlier &) -> QCoro::Task<bool> {
        const PendingGrantListing listing = co_await provider->listPending();
        // Tested before the search: a grant in a vault that did not answer is absent from the
        // listing too, and would otherwise be taken for decided. Throwing keeps "not known" apart
        // from both answers.
        if (!listing.vaultsNotListed.isEmpty())
            throw platform::WordedError("pending grants not read from every vault",
                                        platform::Words(u"Nicht alle Tresore konnten gelesen werden."_qs,
                                                        u"Not every vault could be read."_qs));
        for (const PendingCredentialGrant &grant : listing.grants) {
            if (grant.grantId == id)
                co_return false;
        }
        // Reached only with a complete listing that lacks the id. It tells that the grant no
        // longer waits, not whether it was approved or denied.
        co_return true;
    });
    // send is a function that makes the task, not a task already made, so the request is not
    // created before run calls it.
    co_await decision.run(std::move(decided), std::move(send));
}

QString pendingNoProviderText()
{
    return u"Credential grants are not available: no password vault service is connected."_qs;
}

} // namespace

// provider, biometrics and openVaults may each be empty. Without a provider the screen stays on a
// failure text, without biometrics approvals are confirmed in a dialog, and without openVaults the
// locked panel has no button. The toolbar buttons and the locked panel must exist before
// stateShown runs, as it uses them unchecked.
PendingGrantsScreen::PendingGrantsScreen(std::shared_ptr<CredentialGrantsProvider> provider,
                                         std::shared_ptr<const halvo_auth::BiometricService> biometrics,
                                         std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent,
                                         std::function<void()> openVaults)
    : GrantsListScreen(std::move(clipboard), parent)
    , m_provider(std::move(provider))
    , m_biometrics(std::move(biometrics))
    , m_openVaults(std::move(openVaults))
    , m_decisions(new halvo_pluggable_ui::SubmitGuard(this))
{
    setObjectName(u"pendingGrantsScreen"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QHBoxLayout *toolbar = addGrantsToolbar(column);
    m_refresh = halvo_pluggable_ui::makeIconButton(u"refreshPending"_qs, MaterialIcon("refresh"), u"Refresh"_qs,
                                                   QColor(), 22, this);
    connect(m_refresh, &QToolButton::clicked, this, &PendingGrantsScreen::reload);
    toolbar->addWidget(m_refresh);
    toolbar->addStretch(1);
    m_testGrant = halvo_pluggable_ui::makeOutlinedButton(u"createTestGrant"_qs, MaterialIcon("science"),
                                                         u"Create test grant (debug)"_qs, this);
    // Nothing awaits this task, so createTestGrant catches and shows its own errors.
    connect(m_testGrant, &QPushButton::clicked, this, [this] { halvo_log::runDetached(createTestGrant()); });
    toolbar->addWidget(m_testGrant);
    column->addWidget(grantsDivider(this));
    // The vaults whose grants could not be read beside others that
    // answered: the list is then not all that waits.
    m_notListed = gateway_admin::gatewayText(QString(), this, 0, bubbleScheme().error);
    m_notListed->setObjectName(u"vaultsNotListed"_qs);
    // Vault names go into this text; as plain text, markup in a name appears as typed.
    m_notListed->setTextFormat(Qt::PlainText);
    m_notListed->setWordWrap(true);
    m_notListed->setContentsMargins(16, 10, 16, 0);
    halvo_pluggable_ui::markAsFailureDisplay(m_notListed);
    m_notListed->hide();
    column->addWidget(m_notListed);

    setUpList(u"pendingGrants"_qs, {u"No pending grants."_qs, MaterialIcon("inbox"), {}, {}}, QMargins(16, 12, 16, 12),
              8, false);
    column->addWidget(stateView(), 1);
    halvo_pluggable_ui::PullToRefresh::install(list(), [this] { reload(); });
    // F5 also where the body is the empty state.
    installRefreshKey(this, [this] { reload(); });

    // Grants are listed from open vaults only: while none is, an empty list
    // says nothing, so the screen says what to do instead.
    m_lockedPanel = new QWidget(stateView());
    m_lockedPanel->setObjectName(u"vaultsLockedState"_qs);
    auto *locked = new QVBoxLayout(m_lockedPanel);
    locked->setContentsMargins(24, 32, 24, 24);
    locked->setSpacing(8);
    locked->addWidget(halvo_pluggable_ui::makeIconLabel(MaterialIcon("lock_outline"), bubbleScheme().outline, 48,
                                                        m_lockedPanel),
                      0, Qt::AlignHCenter);
    QLabel *lockedText = gateway_admin::gatewayText(
        u"No vault is unlocked. Unlock a vault to see the credential grants that wait on it."_qs, m_lockedPanel);
    lockedText->setObjectName(u"vaultsLockedText"_qs);
    lockedText->setTextFormat(Qt::PlainText);
    lockedText->setAlignment(Qt::AlignCenter);
    lockedText->setWordWrap(true);
    locked->addWidget(lockedText);
    QPushButton *openVaultsButton = halvo_pluggable_ui::makeFilledButton(
        u"openVaults"_qs, MaterialIcon("lock_open"), u"Open Vaults"_qs, m_lockedPanel);
    // Without a callback the button would do nothing, so only the text is shown.
    openVaultsButton->setVisible(static_cast<bool>(m_openVaults));
    connect(openVaultsButton, &QPushButton::clicked, this, [this] {
        if (m_openVaults)
            m_openVaults();
    });
    locked->addSpacing(8);
    locked->addWidget(openVaultsButton, 0, Qt::AlignHCenter);
    locked->addStretch(1);
    // This only adds the page; stateShown switches to it in place of the empty state.
    stateView()->addWidget(m_lockedPanel);

    // No retry can help here, as load returns at once without a provider. The Retry button is
    // therefore hidden and no first load is started.
    if (!m_provider) {
        showFailure(pendingNoProviderText());
        gateway_admin::hideRetryButton(stateView());
        return;
    }
    redraw();
    loadSoon();
}

PendingGrantsScreen::~PendingGrantsScreen() = default;

// Fetches the listing, then asks for the biometric check, and only then changes the members, so
// the cards and the notice of one redraw come from the same load. After a failed fetch m_grants
// and m_biometricCheck keep their earlier values.
QCoro::Task<void> PendingGrantsScreen::load()
{
    if (!m_provider)
        co_return;
    // self turns null if the page is destroyed during a co_await. The copy of the provider keeps
    // the service alive for the call even then.
    QPointer<PendingGrantsScreen> self(this);
    const auto provider = m_provider;
    // A failed load shows its text in place only.
    const std::optional<PendingGrantListing> listing = co_await fetch(provider->listPending(), QString(), QString());
    // The notice belongs to an earlier listing, so it must not stand beside the failure of this
    // one.
    if (self && !listing)
        m_notListed->hide();
    if (!self || !listing)
        co_return;
    const auto biometrics = m_biometrics;
    // Without a biometric service the left side is false and nothing is awaited.
    const bool biometricCheck = biometrics && co_await biometrics->isAvailable();
    if (!self)
        co_return;
    // Set before redraw, because makeCard reads it to choose the icon of the Approve button.
    m_biometricCheck = biometricCheck;
    m_grants = listing->grants;
    showVaultsNotListed(listing->vaultsNotListed);
    redraw();
}

void PendingGrantsScreen::showVaultsNotListed(const QStringList &vaults)
{
    QStringList quoted;
    for (const QString &vault : vaults)
        quoted << u"\u201C"_qs + vault + u"\u201D"_qs;
    // One vault "Home" gives "The vault “Home” could not be reached"; "Home" and "Work" give "The
    // vaults “Home”, “Work” could not be reached". No vaults also takes the plural branch, but the
    // label is then hidden below.
    m_notListed->setText(quoted.size() == 1
                             ? u"The vault %1 could not be reached: its pending grants are not shown."_qs.arg(quoted.first())
                             : u"The vaults %1 could not be reached: their pending grants are not shown."_qs.arg(
                                   quoted.join(u", "_qs)));
    m_notListed->setVisible(!quoted.isEmpty());
}

// Adjusts the page to the state on show: the locked panel replaces the empty page when no vault is
// open, and both toolbar buttons are off during a load or without a provider.
void PendingGrantsScreen::stateShown()
{
    // Only the empty page is replaced, so a failure or a filled list stays visible. The null test
    // comes first because hasUnlockedVault is called on the provider.
    if (m_provider && stateView()->isEmptyShown() && !m_provider->hasUnlockedVault())
        stateView()->setCurrentWidget(m_lockedPanel);
    m_refresh->setEnabled(m_provider && !isLoading());
    m_testGrant->setEnabled(m_provider && !isLoading());
}

// Makes one card per stored grant, in the order of the listing. The cards are built from m_grants
// and m_biometricCheck, so both must be current before a redraw.
QList<QWidget *> PendingGrantsScreen::makeRows(QWidget *parent)
{
    QList<QWidget *> rows;
    for (const PendingCredentialGrant &grant : m_grants)
        rows.append(makeCard(grant, parent));
    return rows;
}

QWidget *PendingGrantsScreen::makeCard(const PendingCredentialGrant &grant, QWidget *parent)
{
    const auto &scheme = bubbleScheme();
    auto *card = new QFrame(parent);
    card->setObjectName(u"pendingGrantCard"_qs);
    halvo_pluggable_ui::setBubbleBoxColors(card, scheme.surfaceContainerLowest, scheme.outlineVariant, 12);
    card->setProperty("grantId", grant.grantId);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 10);
    column->setSpacing(6);

    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    // Only the exact type "agent" gets the robot icon; any other value, an unknown one included,
    // is shown as a person.
    const bool agent = grant.grantedToType == u"agent";
    QLabel *icon = gateway_admin::gatewayIcon(agent ? MaterialIcon("smart_toy") : MaterialIcon("person"),
                                              scheme.primary, 22, card);
    icon->setObjectName(agent ? u"agentIcon"_qs : u"personIcon"_qs);
    head->addWidget(icon);
    QLabel *title = gateway_admin::gatewayText(pendingGrantTitle(grant), card, 15);
    title->setObjectName(u"grantTitle"_qs);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setWordWrap(true);
    head->addWidget(title, 1);
    // The invalid QColor() leaves the pill without a border.
    QLabel *scope = grantsPill(grant.scope, QColor(0xDD000000u), QColor::fromRgba(scopeChipColor(grant.scope)),
                               QColor(), 11, card);
    scope->setObjectName(u"scopeChip"_qs);
    head->addWidget(scope, 0, Qt::AlignTop);
    column->addLayout(head);

    QLabel *requested = gateway_admin::gatewayText(requestedByLine(grant), card, 12, scheme.onSurfaceVariant);
    requested->setObjectName(u"requestedBy"_qs);
    requested->setWordWrap(true);
    column->addWidget(requested);
    // A missing reason and an empty one are both left out, so no card shows a bare pair of quotes.
    if (grant.reason && !grant.reason->isEmpty()) {
        QLabel *reason = gateway_admin::gatewayText(u"\""_qs + *grant.reason + u"\""_qs, card);
        reason->setObjectName(u"grantReason"_qs);
        reason->setWordWrap(true);
        QFont italic = reason->font();
        italic.setItalic(true);
        reason->setFont(italic);
        column->addWidget(reason);
    }

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *denyButton = new QPushButton(halvo_pluggable_ui::materialQIcon(MaterialIcon("close"), scheme.primary, 18),
                                       u"Deny"_qs, card);
    denyButton->setObjectName(u"denyGrant"_qs);
    denyButton->setFlat(true);
    halvo_pluggable_ui::setTextColor(denyButton, scheme.primary);
    actions->addWidget(denyButton);
    // A fingerprint only where a biometric check will confirm; otherwise a
    // dialog does.
    QPushButton *approveButton = halvo_pluggable_ui::makeFilledButton(
        u"approveGrant"_qs, m_biometricCheck ? MaterialIcon("fingerprint") : MaterialIcon("check"), u"Approve"_qs, card);
    actions->addWidget(approveButton);
    column->addLayout(actions);

    // One decision at a time: the cards' buttons wait while one is asked
    // for or on its way.
    m_decisions->addControl(denyButton);
    m_decisions->addControl(approveButton);
    // The grant is captured by value: a decision may wait on a dialog for long, and a reload in
    // the meantime replaces m_grants.
    connect(denyButton, &QPushButton::clicked, this, [this, grant] { m_decisions->run([this, grant] { return deny(grant); }); });
    connect(approveButton, &QPushButton::clicked, this,
            [this, grant] { m_decisions->run([this, grant] { return approve(grant); }); });
    return card;
}

// Gives true only when the user confirmed. Availability is asked afresh, since m_biometricCheck
// dates from the last load and only picks the icon; the two can differ if the device changed in
// between. title is taken by value so that it survives the co_await.
QCoro::Task<bool> PendingGrantsScreen::confirmApproval(QString title)
{
    QPointer<PendingGrantsScreen> self(this);
    const auto biometrics = m_biometrics;
    const bool available = biometrics && co_await biometrics->isAvailable();
    // The dialog below needs this page as its parent, so a destroyed page counts as not confirmed.
    if (!self)
        co_return false;
    if (available)
        co_return co_await biometrics->authenticate(u"Approve access to "_qs + title);
    // No biometric check on this device: the user confirms in a dialog.
    co_return co_await gateway_admin::gatewayConfirm(
        this, u"Approve grant?"_qs,
        u"Biometric confirmation unavailable. Confirm approval of access to "_qs + title + u"?"_qs, u"Approve"_qs,
        false);
}

// Asks for confirmation first and sends only after it; a refusal ends here without a message. The
// grant is taken by value, as the card it came from may be gone before the answer arrives.
QCoro::Task<void> PendingGrantsScreen::approve(PendingCredentialGrant grant)
{
    if (!m_provider)
        co_return;
    QPointer<PendingGrantsScreen> self(this);
    const bool confirmed = co_await confirmApproval(pendingGrantTitle(grant));
    if (!self || !confirmed)
        co_return;
    const auto provider = m_provider;
    const halvo_base::Json extra{{"grant_id", grant.grantId.toStdString()}, {"entry_id", grant.entryId.toStdString()}};
    // The page is not touched after this await, so no further test of self is needed.
    co_await settle(decideGrantOnce(this, provider, grant.grantId, u"approve"_qs,
                                    [provider, grant] { return provider->approve(grant); }),
                    u"Approved: "_qs + grant.entryTitle,
                    u"Approve failed for \"%1\""_qs.arg(grant.entryTitle), u"grants_admin.approve"_qs, extra);
}

HALVO_DIALOG_WAY({"denyDialog", "pending-grants", "denyGrant", false, "unlocked vault"});
// Opens the deny dialog and waits until it is closed. Unlike an approval, the denial is sent from
// inside the dialog, so a failure can be shown beside the reason already typed. True means that
// the dialog ended as accepted; Cancel gives false.
QCoro::Task<bool> PendingGrantsScreen::denyInDialog(PendingCredentialGrant grant)
{
    QDialog *dialog = grantsDialog(this, u"denyDialog"_qs, u"Deny access to "_qs + grant.entryTitle);
    // The cast is valid because grantsDialog gives the dialog a QVBoxLayout; another layout type
    // there would make it undefined behaviour.
    auto *column = static_cast<QVBoxLayout *>(dialog->layout());
    column->addWidget(gateway_admin::gatewayText(u"Reason (optional)"_qs, dialog, 12,
                                                 bubbleScheme().onSurfaceVariant));
    auto *reason = new QPlainTextEdit(dialog);
    reason->setObjectName(u"denyReason"_qs);
    reason->setPlaceholderText(u"Reason (optional)"_qs);
    // Tab moves on to the buttons instead of typing a tab into the reason.
    reason->setTabChangesFocus(true);
    const int lineHeight = reason->fontMetrics().lineSpacing();
    // Room for three lines plus 16 pixels: a line spacing of 17 gives a height of 67.
    reason->setFixedHeight(lineHeight * 3 + 16);
    reason->setMinimumWidth(360);
    column->addWidget(reason);
    auto *failure = gateway_admin::gatewayText(QString(), dialog, 13, bubbleScheme().error);
    failure->setObjectName(u"saveFailure"_qs);
    failure->setWordWrap(true);
    // Capped at the field's minimum width of 360, so a long failure text wraps downwards instead
    // of widening the dialog.
    failure->setMaximumWidth(reason->minimumWidth());
    failure->hide();
    column->addWidget(failure);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_qs, dialog);
    cancel->setObjectName(u"denyCancel"_qs);
    buttons->addWidget(cancel);
    QPushButton *confirm =
        halvo_pluggable_ui::makeFilledButton(u"denyConfirm"_qs, MaterialIcon("close"), u"Deny"_qs, dialog);
    buttons->addWidget(confirm);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    column->addLayout(buttons);
    auto *saving = new halvo_pluggable_ui::DialogSave(dialog);
    saving->addControl(reason);
    saving->addControl(cancel);
    saving->addButton(confirm, u"Denying…"_qs);
    const halvo_base::Json extra{{"grant_id", grant.grantId.toStdString()}, {"entry_id", grant.entryId.toStdString()}};
    const QString failed = u"Deny failed for \"%1\""_qs.arg(grant.entryTitle);
    // Reports the error with the grant and entry ids and returns the text for the label. Where no
    // reporter is set up, the user still gets the text.
    saving->showFailureIn(failure, [failed, extra](std::exception_ptr error) {
        const halvo_log::CaughtError caught = halvo_log::CaughtError::fromExceptionPtr(error);
        if (halvo_log::ErrorReporter *reporter = halvo_log::ErrorReporter::instance())
            reporter->report(caught, std::nullopt, u"grants_admin.deny"_qs, failed, extra);
        return halvo_log::failureMessage(failed, caught, platform::Language::english);
    });
    // The register of the screen's shell, not of the dialog's own window.
    connect(confirm, &QPushButton::clicked, dialog,
            [saving, reason, page = QPointer<PendingGrantsScreen>(this), provider = m_provider, id = grant.grantId] {
        // An empty reason is no reason.
        const QString typed = reason->toPlainText().trimmed();
        // Typing only spaces gives no reason at all, while " wrong entry " is sent as "wrong
        // entry".
        const std::optional<QString> given = typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
        // The decision is recorded through the page, so nothing is sent once the page is gone.
        if (!page)
            return;
        saving->run([page, provider, id, given] {
            return decideGrantOnce(page, provider, id, u"deny"_qs,
                                   [provider, id, given] { return provider->deny(id, given); });
        });
    });
    // The dialog is a child of the page and can be deleted with it during the wait, so it may only
    // be released through this pointer.
    QPointer<QDialog> guard(dialog);
    // open returns at once and the coroutine waits below, so no nested event loop runs as it would
    // with exec.
    dialog->open();
    reason->setFocus();
    const std::optional<int> result = co_await halvo_pluggable_ui::DialogFinished{dialog};
    if (guard)
        guard->deleteLater();
    // An empty result compares unequal to Accepted and so counts as not denied.
    co_return result == QDialog::Accepted;
}

// The dialog has already sent the denial when this continues; what is left is the message and a
// reload that fetches the pending grants anew. After Cancel neither happens.
QCoro::Task<void> PendingGrantsScreen::deny(PendingCredentialGrant grant)
{
    if (!m_provider)
        co_return;
    QPointer<PendingGrantsScreen> self(this);
    // Copied before the grant is moved into the dialog call, since the moved-from grant must not
    // be read for the message.
    const QString title = grant.entryTitle;
    const bool denied = co_await denyInDialog(std::move(grant));
    if (!self || !denied)
        co_return;
    halvo_pluggable_ui::MessageBar::show(this, u"Denied: "_qs + title);
    reload();
}

HALVO_DIALOG_WAY({"testGrantPicker", "pending-grants", "createTestGrant", false, "unlocked vault"});
// Lets the user choose one candidate with a single click on its row; there is no separate confirm
// button. Cancel gives nullopt.
QCoro::Task<std::optional<DebugGrantCandidate>> PendingGrantsScreen::pickCandidate(QList<DebugGrantCandidate> candidates)
{
    QDialog *dialog = grantsDialog(this, u"testGrantPicker"_qs, u"Create test grant — pick a target"_qs);
    auto *column = static_cast<QVBoxLayout *>(dialog->layout());
    auto *list = new QListWidget(dialog);
    list->setObjectName(u"candidateList"_qs);
    list->setFixedWidth(480);
    list->setStyleSheet(u"QListWidget::item { border-bottom: 1px solid %1; padding: 6px 4px; }"_qs.arg(
        halvo_pluggable_ui::cssColor(bubbleScheme().outlineVariant)));
    // Added in the order of candidates and not sorted, so a row number is also the index into
    // candidates.
    for (const DebugGrantCandidate &candidate : candidates)
        list->addItem(candidate.entryTitle + u" / "_qs + candidate.fieldName + u"\n"_qs + candidate.vaultName);
    column->addWidget(list);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(u"Cancel"_qs, QDialogButtonBox::RejectRole)->setObjectName(u"pickerCancel"_qs);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    // -1 stands for no click. The lambda writes through a reference into this coroutine's frame,
    // which stays alive while the dialog is awaited.
    int picked = -1;
    connect(list, &QListWidget::itemClicked, dialog, [dialog, list, &picked](QListWidgetItem *item) {
        picked = list->row(item);
        dialog->accept();
    });
    QPointer<QDialog> guard(dialog);
    dialog->open();
    const std::optional<int> result = co_await halvo_pluggable_ui::DialogFinished{dialog};
    if (guard)
        guard->deleteLater();
    // A click on the second of three rows gives picked 1 and so candidates.at(1). The range test
    // guards that access.
    if (result != QDialog::Accepted || picked < 0 || picked >= candidates.size())
        co_return std::nullopt;
    co_return candidates.at(picked);
}

// Finds a target, creates a test grant for it and reloads so that the new grant can appear in the
// list. Having no candidate, or cancelling the picker, ends it without an error report.
QCoro::Task<void> PendingGrantsScreen::createTestGrant()
{
    if (!m_provider)
        co_return;
    QPointer<PendingGrantsScreen> self(this);
    const auto provider = m_provider;
    // The error is stored here because co_await is not allowed inside a catch block; it is shown
    // after the try.
    std::optional<CaughtError> failure;
    try {
        const QList<DebugGrantCandidate> candidates = co_await provider->debugListCandidates();
        if (!self)
            co_return;
        if (candidates.isEmpty()) {
            MessageBar::show(this, u"No unlocked vault with an entry + field — unlock one under Security first."_qs,
                             kNoCandidatesDuration);
            co_return;
        }
        std::optional<DebugGrantCandidate> candidate;
        // A single candidate leaves nothing to choose, so the picker is skipped.
        if (candidates.size() == 1)
            candidate = candidates.first();
        else
            candidate = co_await pickCandidate(candidates);
        // The picker may have been cancelled, or the page closed while it was open; nothing is
        // created in either case.
        if (!self || !candidate)
            co_return;
        const QString created = co_await provider->debugCreateTestGrant(*candidate);
        if (!self)
            co_return;
        MessageBar::show(this, u"Test grant created: "_qs + created);
        reload();
        // Every path through the try that does not throw returns, so the code after the catch can
        // rely on failure holding a value.
        co_return;
    } catch (...) {
        failure = CaughtError::current();
    }
    if (!self)
        co_return;
    co_await halvo_log_views::logAndShowError(this, m_clipboard, u"Could not create test grant"_qs, *failure,
                                              u"grants_admin.create_test_grant"_qs);
}

} // namespace grants_admin
