/*
 * Shows the vault connections as cards, or one opened vault in their place, with dialogs to add,
 * edit, delete and test a connection. Clicks change the manager, and its changed signal leads to
 * rebuild(), which picks the empty page, the cards or the active vault. For an active vault
 * showActive() creates a PwdVaultWrapper, which swaps the sign-in, code and entry screens as the
 * auth state changes. It announces a new screen through currentChanged, so that adoptScreen() and
 * refreshActiveBar() keep the bar in step. The dialogs and tests run as coroutines that wait
 * without blocking the event loop.
 */
#include "pwd_admin/views/vault_connections_page.h"

#include "pwd_admin/views/add_vault_dialog.h"

#include "halvo_pwd_manager/services/biometric_unlock_service.h"
#include "halvo_pwd_manager/state/pwd_auth_controller.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"
#include "halvo_pwd_manager/state/vault_controller.h"
#include "halvo_pwd_manager/views/pwd_login_screen.h"
#include "halvo_pwd_manager/views/pwd_settings_page.h"
#include "halvo_pwd_manager/views/vault_dialog_parts.h"
#include "halvo_pwd_manager/views/vault_list.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pwd_admin {

using namespace halvo_pluggable_ui;
using namespace halvo_pwd_manager;

namespace {

// Fixed colours for the result of a connection test; they do not follow the colour scheme.
const QColor kConnectionOk(0xFF4CAF50);
const QColor kConnectionFailed(0xFFF44336);

QFont vaultPageFont(int pixelSize, QFont::Weight weight = QFont::DemiBold)
{
    // Starts from the application's font, so the family follows it and only size and weight
    // differ.
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel *unlockedChip(QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    auto *chip = new QLabel(u"Unlocked"_qs, parent);
    chip->setObjectName(u"unlockedChip"_qs);
    chip->setFont(smallBodyFont());
    // Text and border share %1, the primary colour; the fill %2 is the same colour at 8 percent
    // opacity.
    chip->setStyleSheet(u"QLabel { color: %1; background: %2; border: 1px solid %1; border-radius: 8px; "
                        "padding: 2px 10px; }"_qs.arg(cssColor(scheme.primary),
                                                      cssColor(withAlpha(scheme.primary, 0.08))));
    return chip;
}

} // namespace

// --- PwdVaultWrapper ---

PwdVaultWrapper::PwdVaultWrapper(PwdAuthController &auth, VaultController &vault, std::optional<QString> savedEmail,
                                 StoreEmail storeEmail, QString vaultId, QString vaultName,
                                 VaultScreenServices services, QWidget *parent)
    : QWidget(parent)
    , m_auth(&auth)
    , m_vault(&vault)
    , m_savedEmail(std::move(savedEmail))
    , m_storeEmail(std::move(storeEmail))
    , m_vaultName(std::move(vaultName))
    , m_services(std::move(services))
{
    setObjectName(u"pwdVaultWrapper"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Reads m_services because the parameter was moved from in the initialiser list. Without both
    // parts m_biometrics stays null, and the sign-in screen is given that null.
    if (m_services.biometrics && m_services.keyStore)
        m_biometrics = std::make_shared<BiometricUnlockService>(std::move(vaultId), m_services.biometrics,
                                                                m_services.keyStore);
    connect(&auth, &PwdAuthController::changed, this, &PwdVaultWrapper::follow);
    follow();
}

// Maps the auth state to one of three screens and replaces the current one only when the kind of
// screen changes. Any state other than unlocked or waiting for a code shows the sign-in.
void PwdVaultWrapper::follow()
{
    if (!m_auth || !m_vault)
        return;
    const PwdAuthState &state = m_auth->state();
    const Face face = std::holds_alternative<PwdAuthUnlocked>(state)     ? Face::entries
                      : std::holds_alternative<PwdAuthMfaPending>(state) ? Face::code
                                                                         : Face::signIn;
    // A change within the same face, such as one sign-in state following another, keeps the screen
    // and what is typed on it. The test of m_current lets the first call build a screen whatever
    // m_face starts as.
    if (face == m_face && m_current)
        return;
    m_face = face;
    // The sign-in (or its code) that opened the vault took what was typed
    // on it: its secrets are wiped, and nothing of it counts as left.
    if (face != Face::signIn && m_current) {
        for (QLineEdit *field : m_current->findChildren<QLineEdit *>()) {
            // Picks the fields that mask their input, plus the code field by its name, which would
            // be missed if it shows its digits. Ordinary fields such as a plainly shown email keep
            // their text.
            if (field->echoMode() != QLineEdit::Normal || field->objectName() == u"totpCode")
                field->clear();
        }
        halvo_pluggable_ui::markTypedAsSaved(m_current);
    }
    // The face left goes out of the page at once: what was typed on it (the
    // sign-in's master password) is not the page's any more.
    halvo_pluggable_ui::retireWidget(m_current);
    switch (face) {
    case Face::entries:
        m_current = new VaultList(*m_vault, *m_auth, m_services, this);
        break;
    case Face::code:
        m_current = new TotpVerifyScreen(*m_auth, this);
        break;
    default: {
        // What the user asked to remember last counts for a new screen.
        QPointer<PwdVaultWrapper> self(this);
        auto remember = [self](std::optional<QString> email) {
            if (!self)
                return;
            // Copied here before the value is moved on below. A sign-in screen created after a
            // later lock starts from it, without waiting for the stored value. An empty optional
            // replaces the remembered email as well.
            self->m_savedEmail = email;
            if (self->m_storeEmail)
                self->m_storeEmail(std::move(email));
        };
        m_current = new PwdLoginScreen(*m_auth, m_savedEmail, remember, m_biometrics, m_vaultName, this);
        break;
    }
    }
    layout()->addWidget(m_current);
    m_current->show();
    // The first emission comes from within the constructor, before anyone can be connected; the
    // creator has to ask current() for that screen.
    emit currentChanged(m_current);
}

// --- VaultConnectionsPage ---

VaultConnectionsPage::VaultConnectionsPage(VaultConnectionManager *manager, PwdAdminServices services,
                                           QWidget *parent)
    : ConnectionsPage(parent)
    , m_manager(manager)
    , m_services(std::move(services))
{
    setObjectName(u"vaultConnectionsPage"_qs);
    const ColorScheme &scheme = bubbleScheme();
    QStackedWidget *stack = pages();

    // No connections yet.
    m_empty = new QWidget(stack);
    m_empty->setObjectName(u"vaultsEmpty"_qs);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    QLabel *emptyIcon = makeIconLabel(MaterialIcon("lock_outline"), scheme.outline, 72, m_empty);
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    auto *emptyTitle = new QLabel(u"No Vaults"_qs, m_empty);
    emptyTitle->setFont(vaultPageFont(20));
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle);
    auto *emptyLine = new QLabel(u"Add a vault connection to get started"_qs, m_empty);
    emptyLine->setAlignment(Qt::AlignCenter);
    setTextColor(emptyLine, scheme.onSurfaceVariant);
    emptyColumn->addWidget(emptyLine);
    emptyColumn->addSpacing(8);
    QPushButton *emptyAdd = makeFilledButton(u"emptyAddVault"_qs, MaterialIcon("add"), u"Add Vault"_qs, m_empty);
    connect(emptyAdd, &QPushButton::clicked, this, [this] { halvo_log::runDetached(addVault()); });
    emptyColumn->addWidget(emptyAdd, 0, Qt::AlignHCenter);
    // With one part of stretch above and two below, the block sits above the middle: 300 spare
    // pixels become 100 over it and 200 under it.
    emptyColumn->addStretch(2);
    stack->addWidget(m_empty);

    // The cards.
    m_listPage = new QWidget(stack);
    auto *listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 8, 0, 0);
    m_list = new RowList(u"vaultList"_qs, m_listPage);
    listColumn->addWidget(m_list);
    QToolButton *add = addFloatingAddButton(m_listPage, u"addVaultButton"_qs, u"Add Vault"_qs);
    connect(add, &QToolButton::clicked, this, [this] { halvo_log::runDetached(addVault()); });
    stack->addWidget(m_listPage);

    // The opened vault.
    m_activePage = addActivePage(u"activeVaultView"_qs);
    // The one bar of an opened vault: back (to the entries from an entry open
    // in their place, else to the vaults), the name, settings and the lock.
    // The lock is this bar's button only; the vault's mark is a key.
    QHBoxLayout *barRow = addActiveBar({u"activeVaultBar"_qs, u"backToVaults"_qs, u"Back to vaults"_qs,
                                        MaterialIcon("key"), 22, QMargins(8, 6, 8, 6), 10});
    QWidget *bar = barRow->parentWidget();
    // Found by the object name passed to addActiveBar() above. The two names must stay equal, as
    // refreshActiveBar() uses the pointer without a check.
    m_backButton = bar->findChild<QToolButton *>(u"backToVaults"_qs);
    m_activeName = new QLabel(bar);
    m_activeName->setObjectName(u"activeVaultName"_qs);
    // The name is free text from the connection or an entry, so it must not be interpreted as
    // markup.
    m_activeName->setTextFormat(Qt::PlainText);
    m_activeName->setFont(vaultPageFont(16));
    barRow->addWidget(m_activeName, 1);
    m_settingsButton =
        makeIconButton(u"vaultSettings"_qs, MaterialIcon("settings"), u"Vault Settings"_qs, {}, 22, bar);
    connect(m_settingsButton, &QToolButton::clicked, this, [this] { halvo_log::runDetached(openSettings()); });
    barRow->addWidget(m_settingsButton);
    m_lockButton = makeIconButton(u"lockVault"_qs, MaterialIcon("lock"), u"Lock Vault"_qs, {}, 22, bar);
    connect(m_lockButton, &QToolButton::clicked, this, [this] {
        // m_active does not keep the connection alive, so it may have gone; then the press does
        // nothing. The screen is not changed here but follows the auth controller's signal.
        if (const auto connection = m_active.lock())
            connection->authController().lock();
    });
    barRow->addWidget(m_lockButton);

    if (m_manager)
        connect(m_manager, &VaultConnectionManager::changed, this, &VaultConnectionsPage::rebuild);
    rebuild();
}

// Only tells the manager. The switch back to the cards comes from its changed signal through
// rebuild().
void VaultConnectionsPage::closeActive()
{
    if (m_manager)
        m_manager->setActive(std::nullopt);
}

// Brings the page in line with the manager, whatever was shown before. The active vault comes
// first, since it hides the list even when other connections exist.
void VaultConnectionsPage::rebuild()
{
    if (!m_manager)
        return;
    if (const auto active = m_manager->activeConnection()) {
        showActive(active);
        return;
    }
    if (m_wrapper) {
        // Hidden at once but deleted later, because this may run inside a signal sent from within
        // the wrapper, whose sender must survive the call.
        m_wrapper->hide();
        m_wrapper->deleteLater();
        m_wrapper = nullptr;
    }
    // Forgetting the connection makes showActive() start afresh if the same vault is opened again.
    m_active.reset();
    if (m_manager->connections().isEmpty()) {
        pages()->setCurrentWidget(m_empty);
        return;
    }
    rebuildCards();
    pages()->setCurrentWidget(m_listPage);
    placeAddButton();
}

void VaultConnectionsPage::rebuildCards()
{
    const ColorScheme &scheme = bubbleScheme();
    // The lock-state connections below use this object as their context, so deleting it drops them
    // together. Without that, each rebuild would add one more connection to each auth controller,
    // which outlives its card.
    delete m_cardWatch;
    m_cardWatch = new QObject(this);
    m_list->clear();
    const CardSpec spec{u"vaultCard"_qs, u"vaultMenu"_qs, u"Vault actions"_qs, u"vaultMenuList"_qs, u"test"_qs,
                        u"edit"_qs,      u"delete"_qs,    MaterialIcon("delete"), scheme.error};
    for (const auto &connection : m_manager->connections()) {
        // The callbacks keep the id, not the connection, so a card does not hold a removed vault
        // alive and the vault is looked up when an action runs.
        const QString id = connection->id();
        const bool unlocked = connection->authController().isUnlocked();
        QLabel *lead = makeIconLabel(unlocked ? MaterialIcon("lock_open") : MaterialIcon("lock"),
                                     unlocked ? scheme.primary : scheme.outline, 24);
        lead->setObjectName(u"vaultCardLock"_qs);
        // The callbacks stand in the order open, test, edit, delete. Delete hands its task back to
        // the card, while test and edit run detached.
        ListTile *card = addConnectionCard(m_list, spec, connection->name(), connection->url(), lead,
                                           unlocked ? unlockedChip(nullptr) : nullptr,
                                           {[this, id] {
                                                if (m_manager)
                                                    m_manager->setActive(id);
                                            },
                                            [this, id] { halvo_log::runDetached(testConnection(id)); },
                                            [this, id] { halvo_log::runDetached(editVault(id)); },
                                            [this, id] { return deleteVault(id); }});
        card->setProperty("vaultId", id);
        // The card follows its vault's lock state.
        connect(&connection->authController(), &PwdAuthController::changed, m_cardWatch, [this] {
            // Changes that arrive before the queued call runs share one rebuild: three vaults
            // locked in a row rebuild the list once. The call is queued because rebuild() deletes
            // m_cardWatch and the cards, which must not happen inside a signal delivered through
            // m_cardWatch.
            if (m_rebuildQueued)
                return;
            m_rebuildQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before the rebuild, so that a change arriving during it can queue
                    // another.
                    m_rebuildQueued = false;
                    rebuild();
                },
                Qt::QueuedConnection);
        });
    }
}

void VaultConnectionsPage::showActive(const std::shared_ptr<VaultConnection> &connection)
{
    m_activeName->setText(connection->name());
    // rebuild() comes here on each change of the manager. For the same connection the wrapper is
    // kept, or a half-typed sign-in or an open entry would be lost; only the name and the bar are
    // refreshed.
    if (m_active.lock() != connection || !m_wrapper) {
        if (m_wrapper) {
            m_wrapper->hide();
            m_wrapper->deleteLater();
        }
        // Ends the bar's link to the previous vault's auth controller, so that its changes no
        // longer reach this page.
        delete m_activeWatch;
        m_activeWatch = new QObject(this);
        m_active = connection;
        // The callback captures the manager and the id instead of the page, so an email can still
        // be saved after the page is gone.
        QPointer<VaultConnectionManager> manager = m_manager;
        const QString id = connection->id();
        auto storeEmail = [manager, id](std::optional<QString> email) {
            if (manager)
                halvo_log::runDetached(manager->updateSavedEmail(id, std::move(email)));
        };
        m_wrapper = new PwdVaultWrapper(connection->authController(), connection->vaultController(),
                                        connection->savedEmail(), storeEmail, id, connection->name(),
                                        m_services.screens, m_activePage);
        m_activePage->layout()->addWidget(m_wrapper);
        connect(m_wrapper, &PwdVaultWrapper::currentChanged, this, &VaultConnectionsPage::adoptScreen);
        // The wrapper announced its first screen inside its constructor, before the connection
        // above existed, so that screen is taken over by hand.
        adoptScreen(m_wrapper->current());
        connect(&connection->authController(), &PwdAuthController::changed, m_activeWatch,
                [this] { refreshActiveBar(); });
    }
    refreshActiveBar();
    showActivePage();
}

void VaultConnectionsPage::adoptScreen(QWidget *screen)
{
    // The cast gives null for the sign-in and code screens, so a set m_entries means that the
    // entry list is on display.
    m_entries = qobject_cast<VaultList *>(screen);
    if (m_entries) {
        m_entries->setInHostBar(true);
        connect(m_entries, &VaultList::entryInPlaceChanged, this, &VaultConnectionsPage::refreshActiveBar);
    }
    refreshActiveBar();
}

// Goes back one level at a time: the first call closes an entry open in place of the list, the
// next one leaves the vault.
void VaultConnectionsPage::leaveActive()
{
    if (m_entries && m_entries->entryInPlace()) {
        m_entries->select(std::nullopt);
        return;
    }
    closeActive();
}

// Sets the bar from the current state alone, so it may be called at any time after the constructor
// has built the bar. Settings and lock appear only while the vault is unlocked.
void VaultConnectionsPage::refreshActiveBar()
{
    const auto connection = m_active.lock();
    const bool unlocked = connection && connection->authController().isUnlocked();
    m_settingsButton->setVisible(unlocked);
    m_lockButton->setVisible(unlocked);
    const std::optional<QString> entry = m_entries ? m_entries->entryInPlace() : std::nullopt;
    // An open entry's title goes before the vault's name; with neither the title is empty.
    m_activeName->setText(entry ? *entry : connection ? connection->name() : QString());
    const QString back = entry ? u"Back to entries"_qs : u"Back to vaults"_qs;
    m_backButton->setToolTip(back);
    m_backButton->setAccessibleName(back);
}

HALVO_DIALOG_WAY({"vaultSettingsDialog", "pwd-vaults", "vaultCard / vaultSettings", false, "unlocked vault"});
QCoro::Task<void> VaultConnectionsPage::openSettings()
{
    // The shared pointer is held until the dialog has finished, because the settings page works on
    // controllers that belong to the connection. Removing the vault meanwhile must not free them.
    const auto connection = m_active.lock();
    if (!connection)
        co_return;
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(u"vaultSettingsDialog"_qs);
    dialog->setWindowTitle(u"Vault Settings"_qs);
    dialog->setMaximumSize(600, 700);
    // Leaves 80 pixels of the window free, within 420 and 700: a window 800 high gives 700, one of
    // 600 gives 520, and one of 480 gives 420 instead of 400.
    dialog->resize(600, qMin(700, qMax(420, window()->height() - 80)));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PwdSettingsPage(connection->authController(), connection->vaultController(),
                                          m_services.screens, dialog));
    dialog->setModal(true);
    dialog->open();
    co_await DialogFinished{dialog.data()};
    // The dialog is a child of the page and may have been destroyed with it during the wait; the
    // QPointer is null then.
    if (dialog)
        dialog->deleteLater();
}

namespace {

halvo_base::Json vaultLogExtra(const QString &id)
{
    halvo_base::Json extra = halvo_base::Json::object();
    extra["vault_id"] = id.toStdString();
    return extra;
}

} // namespace

HALVO_DIALOG_WAY({"addVaultDialog", "pwd-vaults", "addVaultButton", false, "vaults listed"});
// Shared by adding and editing; empty name and url stand for a new vault. The save runs from
// within the dialog, and its failure is logged and turned into the text handed back to the dialog.
QCoro::Task<void> VaultConnectionsPage::askVault(std::optional<QString> name, std::optional<QString> url,
                                                 AddVaultDialog::Save save, std::function<QString()> message,
                                                 QString tag, halvo_base::Json extra)
{
    QPointer dialog = new AddVaultDialog(std::move(name), std::move(url), m_services.defaultVaultUrl, this);
    // Captures copies and not the page. The message is a function because the name typed for a new
    // vault is known only once it is submitted.
    dialog->setSave(std::move(save), [message, tag, extra](std::exception_ptr failure) {
        const halvo_log::CaughtError error = halvo_log::CaughtError::fromExceptionPtr(failure);
        // Without a reporter the failure is not logged, but its text is still returned.
        if (halvo_log::ErrorReporter *reporter = halvo_log::ErrorReporter::instance())
            reporter->report(error, std::nullopt, tag, message(), extra);
        return halvo_log::failureMessage(message(), error, platform::Language::english);
    });
    dialog->setModal(true);
    dialog->open();
    co_await DialogFinished{dialog.data()};
    if (dialog)
        dialog->deleteLater();
}

// Awaits a change and shows its failure with the given message, tag and log data. Success passes
// silently, as the manager's own signal updates the page.
QCoro::Task<void> VaultConnectionsPage::reportFailure(QCoro::Task<void> change, QString message, QString tag,
                                                      halvo_base::Json extra)
{
    QPointer self(this);
    std::optional<halvo_log::CaughtError> failure;
    try {
        co_await std::move(change);
    } catch (...) {
        // Carried out of the handler because co_await is not allowed inside a catch block, and
        // showing the error has to be awaited.
        failure = halvo_log::CaughtError::current();
    }
    // With the page gone there is nothing to show the error on, so the coroutine ends here.
    if (!self || !failure)
        co_return;
    QCoro::Task<void> shown = halvo_log_views::logAndShowError(this, m_services.screens.clipboard, message, *failure,
                                                               tag, std::nullopt, std::move(extra));
    co_await std::move(shown);
}

namespace {

// After an add that may have stored the vault, the same added again finds
// it in the service's list, which is then read again to show it.
QCoro::Task<void> addVaultOnce(QPointer<halvo_pwd_manager::VaultConnectionManager> manager,
                               halvo_pluggable_ui::CreateOnce creates, QString name, QString url)
{
    // A connection carries no time: one of the same name and address that
    // stood before the add went out is not this add's.
    const auto matching = [manager, name, url]() -> QCoro::Task<QStringList> {
        // The captures live in the lambda object, not in the coroutine it starts. matching must
        // therefore outlive its tasks, which it does as a local of this coroutine.
        co_return manager ? co_await manager->serviceMatching(name, url) : QStringList();
    };
    creates.readingBefore(matching);
    // The line break keeps the two parts of the key apart: "ab" with "c" and "a" with "bc" would
    // otherwise give the same key.
    const auto result = co_await creates.run(
        QStringList{name, url}.join(u'\n'),
        [matching](halvo_pluggable_ui::CreateOnce::Earlier earlier) -> QCoro::Task<bool> {
            co_return earlier.anyNew(co_await matching());
        },
        [manager, name, url]() -> QCoro::Task<void> {
            if (manager)
                co_await manager->add(name, url);
        });
    // In this case the vault is already stored and only the local list lacks it. The manager is
    // tested again because it may have gone during the wait.
    if (result == halvo_pluggable_ui::CreateOnce::Result::foundStored && manager)
        co_await manager->reload();
}

} // namespace

HALVO_SUBMISSION_WAY("Add Vault");
QCoro::Task<void> VaultConnectionsPage::addVault()
{
    QPointer<halvo_pwd_manager::VaultConnectionManager> manager = m_manager;
    // Taken here, where the page exists; the save callback gets a copy and does not need the page
    // itself.
    const halvo_pluggable_ui::CreateOnce creates(this, u"vault/connections"_qs);
    // Shared by the two callbacks: the save writes the name before it does anything that can fail,
    // so the message can read it afterwards.
    auto typedName = std::make_shared<QString>();
    co_await askVault(
        std::nullopt, std::nullopt,
        [manager, creates, typedName](VaultServerInput input) -> QCoro::Task<void> {
            *typedName = input.name;
            co_await addVaultOnce(manager, creates, input.name, input.url);
        },
        [typedName] { return u"Failed to save vault \"%1\""_qs.arg(*typedName); }, u"pwd_admin.add_vault"_qs, {});
}

QCoro::Task<void> VaultConnectionsPage::editVault(QString id)
{
    QPointer self(this);
    const auto connection = m_manager ? m_manager->getById(id) : nullptr;
    // An unknown id, for example of a vault removed since the card was built, ends the call
    // quietly.
    if (!connection)
        co_return;
    // The failure message names the vault as it was listed, even if a different name was typed
    // into the dialog.
    const QString formerName = connection->name();
    QPointer<halvo_pwd_manager::VaultConnectionManager> manager = m_manager;
    co_await askVault(
        connection->name(), connection->url(),
        [manager, id](VaultServerInput input) -> QCoro::Task<void> {
            if (manager)
                co_await manager->edit(id, input.name, input.url);
        },
        [formerName] { return u"Failed to update vault \"%1\""_qs.arg(formerName); }, u"pwd_admin.edit_vault"_qs,
        vaultLogExtra(id));
}

HALVO_DIALOG_WAY({"deleteVaultDialog", "pwd-vaults", "vaultMenu>delete", false, "vaults listed"});
QCoro::Task<void> VaultConnectionsPage::deleteVault(QString id)
{
    QPointer self(this);
    const auto connection = m_manager ? m_manager->getById(id) : nullptr;
    if (!connection)
        co_return;
    // Copied before the question, as both the question and a later failure message need it.
    const QString name = connection->name();
    const bool yes = co_await askVaultQuestion(this, u"deleteVaultDialog"_qs, u"Delete Vault"_qs,
                                               u"Remove \"%1\" connection?"_qs.arg(name), u"Cancel"_qs,
                                               u"Delete"_qs, true);
    // All of this can change while the question is open. The page is tested first, because
    // m_manager is a member and may only be read while the page exists.
    if (!self || !yes || !m_manager)
        co_return;
    // The deletion works on the id, and what it throws ends up in reportFailure() instead of the
    // card.
    co_await reportFailure(deleteOnceThrough(id, m_manager),
                           u"Failed to delete vault \"%1\""_qs.arg(name),
                           u"pwd_admin.delete_vault"_qs, vaultLogExtra(id));
}

// Has three outcomes: a healthy answer, an unhealthy one, and an exception. The first two only
// change the message bar, while the last is logged and shown as an error.
QCoro::Task<void> VaultConnectionsPage::testConnection(QString id)
{
    QPointer self(this);
    const auto connection = m_manager ? m_manager->getById(id) : nullptr;
    if (!connection)
        co_return;
    MessageBar::show(this, u"Testing connection..."_qs);
    // Held through the wait, so that editing or deleting the vault meanwhile cannot free the
    // client in use.
    const std::shared_ptr<PwdApiClient> client = connection->apiClient();
    // Stays empty if the check throws, which tells a failed request from an answer of false.
    std::optional<bool> healthy;
    std::optional<halvo_log::CaughtError> failure;
    try {
        healthy = co_await client->checkHealth();
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    if (!self)
        co_return;
    if (healthy) {
        if (*healthy)
            MessageBar::show(this, u"Connection successful"_qs, kConnectionOk);
        else
            MessageBar::showFailure(this, u"Connection failed"_qs, kConnectionFailed);
        co_return;
    }
    // Takes down the "Testing connection..." bar, which would otherwise stand beside the error.
    if (MessageBar *bar = MessageBar::current(this))
        bar->hide();
    halvo_base::Json extra = vaultLogExtra(id);
    // Logs the address as well as the id, since it is what the failed check depended on.
    extra["vault_url"] = connection->url().toStdString();
    QCoro::Task<void> shown = halvo_log_views::logAndShowError(this, m_services.screens.clipboard,
        u"Connection test failed for \"%1\""_qs.arg(connection->name()),
        *failure, u"pwd_admin.test_vault"_qs, std::nullopt, extra);
    co_await std::move(shown);
}

} // namespace pwd_admin
