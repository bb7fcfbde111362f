/*
 * Shows the vault's settings and runs the dialogs that change them: e-mail, master password,
 * second factor and password policy. The page is assembled by build, while the policy part is
 * emptied and refilled by showPolicy from m_loading, m_error and m_policy, which loadPolicy sets
 * around its request. A stored policy change ends in another loadPolicy, so what is shown comes
 * from the service and not from the control that was used. Dialogs are opened without blocking and
 * awaited, and since page or dialog can vanish meanwhile, QPointers are tested after the awaits.
 * Requests work on their own shared copy of the client.
 */
#include "halvo_pwd_manager/views/pwd_settings_page.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "halvo_base/text/count_text.h"
#include "halvo_pwd_manager/models/vault_time.h"
#include "halvo_pwd_manager/state/pwd_auth_controller.h"
#include "halvo_pwd_manager/state/vault_controller.h"
#include "halvo_pwd_manager/views/change_password_dialog.h"
#include "halvo_pwd_manager/views/pwd_login_screen.h"
#include "halvo_pwd_manager/views/vault_dialog_parts.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/needs_filled.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "platform/interfaces/clipboard.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_pwd_manager {

using namespace halvo_pluggable_ui;

namespace {

// A rounded card on the low surface colour (or another tint).
QFrame *settingsCard(QWidget *parent, const QColor &background, const QString &objectName = u"settingsCard"_qs)
{
    auto *card = new QFrame(parent);
    card->setObjectName(objectName);
    // The rule selects by object name, so the background stays on the card and is not inherited by
    // the frames and labels inside it. Callers add their rows through card->layout(), which is a
    // vertical box.
    card->setStyleSheet(u"QFrame#%1 { background: %2; border-radius: 12px; }"_qs.arg(objectName, cssColor(background)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    return card;
}

// A tile: icon, title and subtitle, and trailing widgets; a click on a tile
// with `onClick` runs it.
class SettingsTile final : public QWidget
{
public:
    // A null subtitle leaves the second line out, while an empty but non-null one still creates
    // its label. The number tiles of the policy card pass QString() for this reason.
    SettingsTile(MaterialIcon icon, const QColor &iconColor, const QString &title, const QString &subtitle,
                 QWidget *parent)
        : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 12, 10);
        row->setSpacing(16);
        row->addWidget(makeIconLabel(icon, iconColor, 24, this));
        auto *texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_title = new QLabel(title, this);
        m_title->setObjectName(u"tileTitle"_qs);
        texts->addWidget(m_title);
        if (!subtitle.isNull()) {
            m_subtitle = new QLabel(subtitle, this);
            m_subtitle->setObjectName(u"tileSubtitle"_qs);
            m_subtitle->setFont(smallBodyFont());
            m_subtitle->setWordWrap(true);
            setTextColor(m_subtitle, bubbleScheme().onSurfaceVariant);
            texts->addWidget(m_subtitle);
        }
        // The stretch gives the texts the spare width, which pushes whatever addTrailing appends
        // to the right edge.
        row->addLayout(texts, 1);
        m_row = row;
    }
    void addTrailing(QWidget *widget) { m_row->addWidget(widget); }
    // Adds an arrow with each call, so it is meant to be called once per tile, and after the other
    // trailing widgets if the arrow is to stand last.
    void setOnClick(std::function<void()> onClick)
    {
        m_onClick = std::move(onClick);
        setCursor(Qt::PointingHandCursor);
        addTrailing(makeIconLabel(MaterialIcon("chevron_right"), bubbleScheme().onSurfaceVariant, 20, this));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt delivers the release to the widget that was pressed even when the pointer has left
        // it, so the position is checked: pressing and dragging off the tile cancels the click.
        if (m_onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    QHBoxLayout *m_row = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    std::function<void()> m_onClick;
};

// A policy or status date: the day in the zone the text carries; none when
// the text does not read as a date.
std::optional<QString> policyDateText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Tries a full time first and a bare ISO day second. Text that is neither, such as "soon",
    // gives nullopt, and the callers then leave the date out.
    if (const auto time = VaultTime::parse(*text))
        return time->toDateTime().toString(u"yyyy-MM-dd"_qs);
    const QDate day = QDate::fromString(*text, Qt::ISODate);
    if (day.isValid())
        return day.toString(u"yyyy-MM-dd"_qs);
    return std::nullopt;
}

// "Edit <label>": a whole number above 0, stored by `store` while the
// dialog stays (a number as it was closes it at once); true once stored. A
// failure shows in the dialog with the number typed.
HALVO_DIALOG_WAY({"editNumberDialog", "page:vaultSettingsDialog", "maxAgeValueEdit"});
// The parameters are taken by value because they have to live in the coroutine frame for as long
// as the dialog is open. The dialog is held in a QPointer since its parent may be destroyed in
// that time and take it along.
QCoro::Task<bool> askNumber(QWidget *parent, QString label, qint64 current,
                            std::function<QCoro::Task<void>(qint64)> store)
{
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(u"editNumberDialog"_qs);
    dialog->setWindowTitle(u"Edit "_qs + label);
    QVBoxLayout *column = vaultDialogColumn(dialog);
    column->addWidget(vaultDialogTitle(u"Edit "_qs + label, dialog));
    auto *field = new QLineEdit(QString::number(current), dialog);
    field->setObjectName(u"numberField"_qs);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(vaultFieldLabel(label, field, dialog));
    column->addWidget(field);
    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    QPushButton *cancel = vaultTextButton(u"cancelNumber"_qs, u"Cancel"_qs, dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(cancel);
    QPushButton *save = makeFilledButton(u"saveNumber"_qs, MaterialIcon("check"), u"Save"_qs, dialog);
    // Enter in the field already reaches trySave through returnPressed; as an auto-default button,
    // Save would be pressed by the same key a second time.
    save->setAutoDefault(false);
    auto *failure = new QLabel(dialog);
    failure->setObjectName(u"numberFailure"_qs);
    failure->setWordWrap(true);
    failure->setTextFormat(Qt::PlainText);
    setTextColor(failure, QColor(0xFFD32F2F));
    failure->hide();
    column->addWidget(failure);
    auto *saving = new halvo_pluggable_ui::DialogSave(dialog);
    saving->addControl(field);
    saving->addControl(cancel);
    saving->addButton(save, u"Saving…"_qs);
    // Runs when the store throws: it reports the error and returns the text for the label, so the
    // dialog stays open with the typed number.
    saving->showFailureIn(failure, [](std::exception_ptr error) {
        return halvo_log::reportedFailure(halvo_log::CaughtError::fromExceptionPtr(error),
                                          u"halvo_pwd_manager.update_policy"_qs, u"Failed to update password policy"_qs,
                                          platform::Language::english);
    });
    // Captures copies and the QPointer, as it is called from signals after this point of the
    // coroutine has passed.
    auto trySave = [dialog, field, saving, current, store] {
        bool ok = false;
        const qint64 number = field->text().trimmed().toLongLong(&ok);
        // Empty text, "abc", "0" and "-5" all end here: nothing is stored and the dialog stays as
        // it is. " 30 " passes as 30 because the text is trimmed first.
        if (!ok || number <= 0)
            return;
        // An unchanged number is closed as a cancel: with 90 stored and "90" typed there is no
        // request, and askNumber yields false, so the caller does not reload either.
        if (number == current) {
            dialog->reject();
            return;
        }
        saving->run([store, number] { return store(number); });
    };
    QObject::connect(save, &QPushButton::clicked, dialog, trySave);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, trySave);
    actions->addWidget(save);
    column->addLayout(actions);
    dialog->setModal(true);
    dialog->open();
    field->setFocus();
    // open() has returned at once, so the coroutine waits here for the dialog to end. No result
    // compares unequal to Accepted and therefore counts as not stored.
    const std::optional<int> result = co_await DialogFinished{dialog.data()};
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

QFont monoFont(int pixelSize, qreal spacing)
{
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(pixelSize);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return mono;
}

QLabel *monoBox(const QString &objectName, int pixelSize, qreal spacing, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    // Plain text keeps the content from being read as markup, and mouse selection lets a user copy
    // it by hand.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    label->setFont(monoFont(pixelSize, spacing));
    return label;
}

QFrame *shadedBox(QWidget *content, QWidget *trailing, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(u"shadedBox"_qs);
    box->setStyleSheet(u"QFrame#shadedBox { background: %1; border-radius: 8px; }"_qs.arg(
        cssColor(bubbleScheme().surfaceContainerHighest)));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 6, 10);
    row->addWidget(content, 1);
    // The button beside the content is optional: the recovery codes pass null because their copy
    // button stands below the box.
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignTop);
    return box;
}

} // namespace

// --- PwdSettingsPage ---

PwdSettingsPage::PwdSettingsPage(PwdAuthController &auth, VaultController &vault, VaultScreenServices services,
                                 QWidget *parent)
    : QWidget(parent)
    , m_auth(&auth)
    , m_vault(&vault)
    , m_client(auth.sharedApiClient())
    , m_services(std::move(services))
    , m_actions(new halvo_pluggable_ui::SubmitGuard(this))
{
    setObjectName(u"pwdSettingsPage"_qs);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A page built while the vault is locked gets this notice and nothing else: no content widget
    // is created and no policy is requested. The page does not convert itself later, so it has to
    // be created anew after the unlock.
    if (!auth.isUnlocked()) {
        outer->addStretch(1);
        QLabel *icon = makeIconLabel(MaterialIcon("lock"), bubbleScheme().outline, 48, this);
        icon->setAlignment(Qt::AlignCenter);
        outer->addWidget(icon, 0, Qt::AlignHCenter);
        auto *text = new QLabel(u"Unlock your vault first to access settings"_qs, this);
        text->setObjectName(u"settingsLocked"_qs);
        text->setAlignment(Qt::AlignCenter);
        outer->addWidget(text);
        outer->addStretch(1);
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *holder = new QWidget(scroll);
    auto *holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(16, 16, 16, 16);
    m_content = new QWidget(holder);
    m_content->setMaximumWidth(600);
    holderRow->addWidget(m_content);
    scroll->setWidget(holder);
    outer->addWidget(scroll);
    // Has to come before loadPolicy, which calls showPolicy before its first await and needs the
    // policy column that build creates.
    build();
    halvo_log::runDetached(loadPolicy());
}

// Replaces the whole content, at first from the constructor and again after the e-mail was
// changed. The policy members are kept, so the new column is filled without another request.
void PwdSettingsPage::build()
{
    if (!m_content || !m_auth)
        return;
    const ColorScheme &scheme = bubbleScheme();
    // A widget accepts a new layout only when it has none, so the old one goes first. Deleting a
    // layout leaves its widgets alive, which is why they are removed separately below.
    delete m_content->layout();
    for (QWidget *old : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    column->addWidget(vaultSectionHeading(u"Account"_qs, m_content));
    QFrame *account = settingsCard(m_content, scheme.surfaceContainerLow);
    // The address is read once, when the tile is made; changeEmail calls build again to get the
    // new one on screen.
    auto *email = new SettingsTile(MaterialIcon("email"), scheme.onSurfaceVariant, u"Email"_qs,
                                   m_auth->unlockedEmail(), account);
    email->setObjectName(u"emailTile"_qs);
    email->setOnClick([this] { halvo_log::runDetached(changeEmail()); });
    account->layout()->addWidget(email);
    account->layout()->addWidget(vaultRule(Qt::Horizontal, account));
    auto *master = new SettingsTile(MaterialIcon("lock_reset"), scheme.onSurfaceVariant, u"Change Master Password"_qs,
                                    u"Update your master password and re-encrypt vault"_qs, account);
    master->setObjectName(u"masterPasswordTile"_qs);
    master->setOnClick([this] { halvo_log::runDetached(changeMasterPassword()); });
    account->layout()->addWidget(master);
    column->addWidget(account);
    column->addSpacing(12);

    column->addWidget(vaultSectionHeading(u"Two-Factor Authentication"_qs, m_content));
    QFrame *totp = settingsCard(m_content, scheme.surfaceContainerLow);
    // The setup tile and the disable tile are both shown whatever the account's state, since the
    // page does not ask whether a second factor is active.
    auto *setup = new SettingsTile(MaterialIcon("security"), scheme.onSurfaceVariant, u"TOTP Authenticator"_qs,
                                   u"Protect your account with a second factor"_qs, totp);
    QPushButton *setupButton = makeFilledButton(u"totpSetupButton"_qs, MaterialIcon("add"), u"Setup"_qs, setup);
    connect(setupButton, &QPushButton::clicked, this, [this] { halvo_log::runDetached(setupTotp()); });
    setup->addTrailing(setupButton);
    totp->layout()->addWidget(setup);
    totp->layout()->addWidget(vaultRule(Qt::Horizontal, totp));
    auto *disable = new SettingsTile(MaterialIcon("no_encryption"), scheme.error, u"Disable TOTP"_qs,
                                     u"Remove two-factor authentication"_qs, totp);
    auto *disableButton = new QPushButton(u"Disable"_qs, disable);
    disableButton->setObjectName(u"totpDisableButton"_qs);
    disableButton->setCursor(Qt::PointingHandCursor);
    disableButton->setStyleSheet(u"QPushButton { color: %1; border: 1px solid %1; border-radius: 12px; "
                                 "padding: 6px 16px; background: transparent; }"_qs.arg(cssColor(scheme.error)));
    m_actions->addControl(disableButton);
    // Goes through m_actions, the guard that the number buttons and the switches of the policy
    // card share, instead of being started detached like the dialogs.
    connect(disableButton, &QPushButton::clicked, this, [this] { m_actions->run([this] { return disableTotp(); }); });
    disable->addTrailing(disableButton);
    totp->layout()->addWidget(disable);
    column->addWidget(totp);
    column->addSpacing(12);

    column->addWidget(vaultSectionHeading(u"Password Policy"_qs, m_content));
    // A holder of its own lets showPolicy clear and refill this section without touching the cards
    // above.
    auto *policyHolder = new QWidget(m_content);
    m_policyColumn = new QVBoxLayout(policyHolder);
    m_policyColumn->setContentsMargins(0, 0, 0, 0);
    m_policyColumn->setSpacing(8);
    column->addWidget(policyHolder);
    column->addStretch(1);
    showPolicy();
}

// Shows the ring, the error or the policy card, in that order of precedence. The status card
// depends on m_policy alone: when a reload fails after an earlier success, the error appears
// together with the last known status, whereas a failed first load shows just the error.
void PwdSettingsPage::showPolicy()
{
    if (!m_policyColumn)
        return;
    const ColorScheme &scheme = bubbleScheme();
    // takeAt hands over the layout item, so the item is deleted here as well as its widget.
    // Spacers are items without a widget.
    while (QLayoutItem *item = m_policyColumn->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // The widget is out of the layout but would stay painted at its old place until the
            // deferred deletion happens.
            old->hide();
            // Must not be a direct delete: Retry starts loadPolicy from its own clicked signal,
            // and loadPolicy gets here before its first await, while that button is still
            // emitting.
            old->deleteLater();
        }
        delete item;
    }
    QWidget *parent = m_policyColumn->parentWidget();
    if (m_loading) {
        auto *ring = new ProgressRing(28, 3.0, parent);
        ring->setObjectName(u"policyLoading"_qs);
        ring->setColor(scheme.primary);
        m_policyColumn->addWidget(ring, 0, Qt::AlignHCenter);
    } else if (m_error) {
        QFrame *card = settingsCard(parent, scheme.surfaceContainerLow, u"policyErrorCard"_qs);
        card->layout()->setContentsMargins(16, 12, 16, 12);
        auto *text = new QLabel(*m_error, card);
        text->setObjectName(u"policyError"_qs);
        halvo_pluggable_ui::markAsFailureDisplay(text);
        text->setWordWrap(true);
        setTextColor(text, scheme.error);
        card->layout()->addWidget(text);
        QPushButton *retry = makeFilledButton(u"policyRetry"_qs, MaterialIcon("refresh"), u"Retry"_qs, card);
        connect(retry, &QPushButton::clicked, this, [this] { halvo_log::runDetached(loadPolicy()); });
        // QLayout::addWidget takes no alignment, hence the cast; it holds because settingsCard
        // gives its cards a QVBoxLayout.
        static_cast<QVBoxLayout *>(card->layout())->addWidget(retry, 0, Qt::AlignLeft);
        m_policyColumn->addWidget(card);
    } else if (m_policy) {
        m_policyColumn->addWidget(buildPolicyCard());
    }
    if (m_policy) {
        m_policyColumn->addSpacing(12);
        m_policyColumn->addWidget(vaultSectionHeading(u"Password Status"_qs, parent));
        m_policyColumn->addWidget(buildStatusCard());
    }
}

// Requires m_policy to be set, as showPolicy has checked. The reference to it is used while
// building, and the signal handlers capture keys and labels instead, so a later reload cannot
// leave them with a stale policy.
QWidget *PwdSettingsPage::buildPolicyCard()
{
    const ColorScheme &scheme = bubbleScheme();
    const PasswordPolicy &policy = *m_policy;
    QFrame *card = settingsCard(m_policyColumn->parentWidget(), scheme.surfaceContainerLow, u"policyCard"_qs);
    // One name serves both widgets: "maxAgeValue" is the label, and "maxAgeValueEdit" is the
    // button, the name that the declaration above askNumber refers to.
    auto numberTile = [&](MaterialIcon icon, const QString &title, const QString &value, const char *name,
                          const QString &key, const QString &label) {
        auto *tile = new SettingsTile(icon, scheme.onSurfaceVariant, title, QString(), card);
        auto *valueLabel = new QLabel(value, tile);
        valueLabel->setObjectName(QString::fromLatin1(name));
        tile->addTrailing(valueLabel);
        QToolButton *edit = makeIconButton(QString::fromLatin1(name) + u"Edit"_qs, MaterialIcon("edit"),
                                           u"Edit "_qs + label, {}, 18, tile);
        m_actions->addControl(edit);
        // Key and label are copied into both lambdas because the handler and the guarded action
        // run after this function has returned. The key is also the field name sent to the
        // service.
        connect(edit, &QToolButton::clicked, this,
                [this, key, label] { m_actions->run([this, key, label] { return editNumber(key, label); }); });
        tile->addTrailing(edit);
        card->layout()->addWidget(tile);
        card->layout()->addWidget(vaultRule(Qt::Horizontal, card));
    };
    numberTile(MaterialIcon("calendar_today"), u"Max Password Age"_qs,
               halvo_base::countText(policy.maxAgeDays, u"day", u"days"), "maxAgeValue", u"maxAgeDays"_qs,
               u"Max Age (days)"_qs);
    numberTile(MaterialIcon("text_fields"), u"Min Password Length"_qs,
               halvo_base::countText(policy.minLength, u"character", u"characters"), "minLengthValue", u"minLength"_qs,
               u"Min Length"_qs);
    struct PolicySwitch
    {
        // Used twice: as the object name of the switch and as the field name in the update.
        const char *key;
        QString title;
        bool value;
    };
    const PolicySwitch switches[] = {
        {"requireUppercase", u"Require Uppercase"_qs, policy.requireUppercase},
        {"requireLowercase", u"Require Lowercase"_qs, policy.requireLowercase},
        {"requireDigits", u"Require Digits"_qs, policy.requireDigits},
        {"requireSymbols", u"Require Symbols"_qs, policy.requireSymbols},
    };
    for (const PolicySwitch &s : switches) {
        auto *tile = new QWidget(card);
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(16, 8, 16, 8);
        auto *title = new QLabel(s.title, tile);
        row->addWidget(title, 1);
        auto *toggle = new ToggleSwitch(tile);
        toggle->setObjectName(QString::fromLatin1(s.key));
        toggle->setAccessibleName(s.title);
        toggle->setCheckable(true);
        // Set before the signal is connected. The other way round, each rebuild of the card would
        // emit toggled for the switches that are on and send an update nobody asked for.
        toggle->setChecked(s.value);
        const std::string key = s.key;
        m_actions->addControl(toggle);
        connect(toggle, &QAbstractButton::toggled, this, [this, key](bool on) {
            // Sends just the switched field: turning on the digits rule gives {"requireDigits":
            // true}, with the other rules left out of the request.
            Json fields = Json::object();
            fields[key] = on;
            m_actions->run([this, fields] { return updatePolicy(fields); });
        });
        row->addWidget(toggle);
        card->layout()->addWidget(tile);
    }
    return card;
}

QWidget *PwdSettingsPage::buildStatusCard()
{
    const ColorScheme &scheme = bubbleScheme();
    const PasswordPolicy &policy = *m_policy;
    const bool expired = policy.expired;
    // Not every colour scheme supplies an error container colour; an invalid one is replaced by
    // the error colour itself.
    const QColor tint = expired ? (scheme.errorContainer.isValid() ? scheme.errorContainer : scheme.error)
                                : scheme.surfaceContainerLow;
    QFrame *card = settingsCard(m_policyColumn->parentWidget(), tint, u"statusCard"_qs);
    card->setProperty("expired", expired);
    const std::optional<QString> changed = policyDateText(policy.passwordChangedAt);
    auto *status = new SettingsTile(expired ? MaterialIcon("warning") : MaterialIcon("check_circle"),
                                    expired ? scheme.error : QColor(0xFF388E3C),
                                    expired ? u"Password Expired"_qs : u"Password Active"_qs,
                                    changed ? u"Last changed: "_qs + *changed : u"Never changed"_qs, card);
    status->setObjectName(u"statusTile"_qs);
    card->layout()->addWidget(status);
    // The tile is left out when there is no expiry or its text cannot be read as a date. The past
    // or future wording follows the policy's own expired flag and is not worked out from the date.
    if (const std::optional<QString> expires = policyDateText(policy.expiresAt)) {
        auto *tile = new SettingsTile(MaterialIcon("schedule"), scheme.onSurfaceVariant,
                                      expired ? u"Expired on"_qs : u"Expires on"_qs, *expires, card);
        tile->setObjectName(u"expiryTile"_qs);
        card->layout()->addWidget(tile);
    }
    // Offers the same change of the master password as the tile in the account card, placed where
    // the expiry is announced.
    if (expired) {
        QPushButton *now =
            makeFilledButton(u"changePasswordNow"_qs, MaterialIcon("lock_reset"), u"Change Password Now"_qs, card);
        connect(now, &QPushButton::clicked, this, [this] { halvo_log::runDetached(changeMasterPassword()); });
        auto *holder = new QWidget(card);
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(16, 4, 16, 12);
        row->addWidget(now);
        row->addStretch(1);
        card->layout()->addWidget(holder);
    }
    return card;
}

// Marks the section as loading and draws it before the request, then keeps the outcome in locals
// until the page is known to exist. It is the one place that fetches the policy: on opening, on
// Retry and after a stored change.
QCoro::Task<void> PwdSettingsPage::loadPolicy()
{
    QPointer self(this);
    m_loading = true;
    m_error.reset();
    showPolicy();
    const std::shared_ptr<PwdApiClient> client = m_client;
    std::optional<PasswordPolicy> loaded;
    std::optional<QString> failure;
    try {
        loaded = co_await client->getPolicy();
    } catch (...) {
        // Called inside the handler because it is given no error object and so depends on the
        // exception being current. It returns the text that the error card will show.
        failure = halvo_log::reportedFailure(u"pwd.settings"_qs, {}, platform::Language::english);
    }
    if (!self)
        co_return;
    // A failed load leaves the previous policy in place, so its status card can still be shown
    // below the error.
    if (loaded)
        m_policy = std::move(loaded);
    // Assigned in both cases: after a success this is empty and clears the error of an earlier
    // attempt.
    m_error = std::move(failure);
    m_loading = false;
    showPolicy();
}

// Takes the fields by value, since the coroutine still needs them after the switch's handler has
// returned.
QCoro::Task<void> PwdSettingsPage::updatePolicy(Json fields)
{
    QPointer self(this);
    const std::shared_ptr<PwdApiClient> client = m_client;
    std::optional<halvo_log::CaughtError> failure;
    try {
        co_await client->updatePolicy(fields);
    } catch (...) {
        // The error is carried out of the handler because co_await is not allowed inside a catch
        // block, and showing the message has to be awaited.
        failure = halvo_log::CaughtError::current();
    }
    if (!self)
        co_return;
    if (failure) {
        // The switches show the policy as it was.
        showPolicy();
        QCoro::Task<void> shown = halvo_log_views::logAndShowError(
            this, m_services.clipboard, u"Failed to update password policy"_qs, *failure,
            u"halvo_pwd_manager.update_policy"_qs);
        co_await std::move(shown);
        co_return;
    }
    // Reads the policy back instead of changing m_policy by hand, so that the status, which a new
    // rule may affect, is renewed with it.
    co_await loadPolicy();
}

QCoro::Task<void> PwdSettingsPage::editNumber(QString key, QString label)
{
    if (!m_policy)
        co_return;
    QPointer self(this);
    // Any key other than maxAgeDays reads the minimum length, so a third number would need its own
    // case here besides its tile.
    const qint64 current = key == u"maxAgeDays" ? m_policy->maxAgeDays : m_policy->minLength;
    // The store captures the client and the key, not the page, and so does not depend on the page
    // while the request runs. It throws on failure, which the dialog shows, and the reload below
    // happens after a stored number only.
    const bool stored = co_await askNumber(this, label, current,
                                           [client = m_client, key](qint64 number) -> QCoro::Task<void> {
                                               Json fields = Json::object();
                                               fields[key.toStdString()] = number;
                                               co_await client->updatePolicy(fields);
                                           });
    if (self && stored)
        co_await loadPolicy();
}

HALVO_DIALOG_WAY({"changeEmailDialog", "page:vaultSettingsDialog", "emailTile"});
QCoro::Task<void> PwdSettingsPage::changeEmail()
{
    if (!m_auth)
        co_return;
    QPointer self(this);
    // The dialog is a child of the page, so both pointers can become null during the wait; each is
    // tested before it is used.
    QPointer dialog = new ChangeEmailDialog(*m_auth, this);
    dialog->setModal(true);
    dialog->open();
    const std::optional<int> result = co_await DialogFinished{dialog.data()};
    if (dialog)
        dialog->deleteLater();
    // Cancelling and a dialog that vanished without a result are treated alike: no message and no
    // rebuild.
    if (!self || result != QDialog::Accepted)
        co_return;
    MessageBar::show(this, u"Email changed successfully"_qs);
    build();
}

// Reached from the tile in the account card and from the button shown for an expired password. The
// dialog is given the controller and the vault by reference, so both must still exist when it
// opens.
QCoro::Task<void> PwdSettingsPage::changeMasterPassword()
{
    if (!m_auth || !m_vault)
        co_return;
    QPointer self(this);
    const bool changed = co_await ChangePasswordDialog::show(this, *m_auth, *m_vault);
    if (self && changed)
        MessageBar::show(this, u"Master password changed successfully"_qs);
}

QCoro::Task<void> PwdSettingsPage::setupTotp()
{
    QPointer self(this);
    // Yields true when the dialog was accepted, which its Done button does; leaving at an earlier
    // step shows no message here.
    const bool enabled = co_await TotpSetupDialog::show(this, m_client, m_services.clipboard);
    if (self && enabled)
        MessageBar::show(this, u"TOTP enabled successfully"_qs);
}

HALVO_DIALOG_WAY({"disableTotpDialog", "page:vaultSettingsDialog", "totpDisableButton"});
QCoro::Task<void> PwdSettingsPage::disableTotp()
{
    QPointer self(this);
    // Asks before anything is sent. The page is the dialog's context and may be gone when the
    // answer arrives, so self is tested along with it.
    const bool yes = co_await askVaultQuestion(this, u"disableTotpDialog"_qs, u"Disable Two-Factor Authentication"_qs,
                                               u"Are you sure? This will make your account less secure."_qs,
                                               u"Cancel"_qs, u"Disable"_qs, true);
    if (!self || !yes)
        co_return;
    const std::shared_ptr<PwdApiClient> client = m_client;
    std::optional<halvo_log::CaughtError> failure;
    try {
        co_await client->totpDisable();
    } catch (...) {
        // Kept for after the handler, where awaiting the error display is possible again.
        failure = halvo_log::CaughtError::current();
    }
    if (!self)
        co_return;
    if (!failure) {
        MessageBar::show(this, u"TOTP disabled"_qs);
        co_return;
    }
    QCoro::Task<void> shown = halvo_log_views::logAndShowError(
        this, m_services.clipboard, u"Failed to disable TOTP"_qs, *failure, u"halvo_pwd_manager.totp_disable"_qs);
    co_await std::move(shown);
}

// --- ChangeEmailDialog ---

ChangeEmailDialog::ChangeEmailDialog(PwdAuthController &auth, QWidget *parent)
    : QDialog(parent)
    , m_auth(&auth)
{
    // Starts with the current address filled in, so a small correction needs no retyping. Save
    // depends on both fields being filled, and the master password is asked for anew with each
    // opening.
    setObjectName(u"changeEmailDialog"_qs);
    setWindowTitle(u"Change Email"_qs);
    setFixedWidth(400);
    QVBoxLayout *column = vaultDialogColumn(this);
    column->addWidget(vaultDialogTitle(u"Change Email"_qs, this));
    m_email = vaultTextField(u"newEmail"_qs, MaterialIcon("email"), this);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setText(auth.unlockedEmail());
    column->addWidget(vaultFieldLabel(u"New Email"_qs, m_email, this));
    column->addWidget(m_email);
    m_password = vaultTextField(u"currentPassword"_qs, MaterialIcon("key"), this);
    m_password->setEchoMode(QLineEdit::Password);
    column->addWidget(vaultFieldLabel(u"Current Master Password"_qs, m_password, this));
    column->addWidget(m_password);
    m_message = new QLabel(this);
    m_message->setObjectName(u"changeEmailMessage"_qs);
    m_message->setWordWrap(true);
    QFont small = m_message->font();
    small.setPixelSize(13);
    m_message->setFont(small);
    setTextColor(m_message, QColor(0xFFD32F2F));
    m_message->hide();
    halvo_pluggable_ui::keepMessageRoom(m_message, 2);
    column->addWidget(m_message);
    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    m_cancel = vaultTextButton(u"cancelEmail"_qs, u"Cancel"_qs, this);
    connect(m_cancel, &QPushButton::clicked, this, &ChangeEmailDialog::reject);
    actions->addWidget(m_cancel);
    m_save = makeFilledButton(u"saveEmail"_qs, MaterialIcon("check"), u"Save"_qs, this);
    m_save->setDefault(true);
    halvo_pluggable_ui::enableWhenFilled(m_save, {{m_email, u"Enter the new e-mail address."_qs},
                                                  {m_password, u"Enter your master password."_qs}});
    // The message is about what was typed: it goes with an edit.
    for (QLineEdit *field : {m_email, m_password})
        connect(field, &QLineEdit::textEdited, m_message, &QWidget::hide);
    connect(m_save, &QPushButton::clicked, this, [this] { halvo_log::runDetached(save()); });
    actions->addWidget(m_save);
    column->addLayout(actions);
    // The change runs while the dialog stays; leaving meanwhile says that it
    // goes on.
    m_saving = new halvo_pluggable_ui::DialogSave(this);
    m_saving->addControl(m_cancel);
    m_saving->addControl(m_save);
    // While the change runs, Save shows itself as busy. When it ends, the rule about filled fields
    // is applied to the button again, so it does not simply come back enabled.
    connect(m_saving->guard(), &halvo_pluggable_ui::SubmitGuard::busyChanged, this, [this](bool busy) {
        setButtonBusy(m_save, busy);
        if (!busy)
            halvo_pluggable_ui::refreshNeeds(m_save);
    });
    // The exception is not examined: each failure gives the same fixed text, and the dialog keeps
    // what was typed for another try.
    m_saving->setFailureSink([this](std::exception_ptr) {
        m_message->setText(QString::fromLatin1(kFailureText));
        m_message->show();
    });
    QTimer::singleShot(0, m_email, [email = m_email] { email->setFocus(); });
}

ChangeEmailDialog::~ChangeEmailDialog()
{
    // Runs while the field still exists, since child widgets are destroyed later, by the base
    // class destructor.
    m_password->clear();
}

QString ChangeEmailDialog::message() const
{
    // The label keeps its last text when hidden, so visibility decides whether there is a message.
    // Asked relative to the dialog, the answer is also right while the dialog itself is not shown.
    return m_message->isVisibleTo(this) ? m_message->text() : QString();
}

bool ChangeEmailDialog::isSaving() const
{
    return m_saving->isSaving();
}

QCoro::Task<void> ChangeEmailDialog::save()
{
    // The address is trimmed and the password is not. An address of blanks alone therefore counts
    // as empty below.
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    if (email.isEmpty() || password.isEmpty() || isSaving() || !m_auth)
        co_return;
    m_message->hide();
    // The action holds copies of what it needs rather than the dialog. A false answer is turned
    // into an exception because that is how the failure sink above learns of it; the wording of
    // the exception is not displayed.
    co_await m_saving->runHere([auth = m_auth, password, email]() -> QCoro::Task<void> {
        if (!co_await auth->changeEmail(password, email))
            throw std::runtime_error("the e-mail was not changed");
    });
}

// --- TotpSetupDialog ---

namespace {

// What the dialog says when the code was not confirmed, in its language:
// the server's refusal of the code, or that the confirmation failed. The
// cause goes to the log. Call inside a catch block.
QString totpConfirmFailure()
{
    halvo_log::reportedFailure(u"pwd.settings"_qs);
    try {
        // Rethrows the exception being handled to sort it by type; called outside a handler this
        // would end the program.
        throw;
    } catch (const PwdApiException &error) {
        // Statuses 400 to 499 are taken as a refusal of the code, so a 422 asks for the current
        // code. A 503, or an exception of another type such as a lost connection, falls through to
        // the general text.
        if (error.statusCode() >= 400 && error.statusCode() < 500)
            return u"The code was not accepted. Enter the current code from your authenticator app."_qs;
    } catch (...) {
    }
    return u"The code could not be confirmed. Check the connection to the vault and try again."_qs;
}

// The service answered that it did not enable the second factor.
struct TotpNotEnabled : std::exception
{
};

} // namespace

// Creates the pages and buttons for every step in advance and lets refresh choose among them by
// m_step. The request is not made here; show calls start once the dialog is open.
TotpSetupDialog::TotpSetupDialog(std::shared_ptr<PwdApiClient> client, std::shared_ptr<platform::Clipboard> clipboard,
                                 QWidget *parent)
    : QDialog(parent)
    , m_client(std::move(client))
    , m_clipboard(std::move(clipboard))
{
    setObjectName(u"totpSetupDialog"_qs);
    setWindowTitle(u"Setup Two-Factor Authentication"_qs);
    const ColorScheme &scheme = bubbleScheme();
    QVBoxLayout *column = vaultDialogColumn(this);
    auto *titleRow = new QHBoxLayout();
    titleRow->addWidget(makeIconLabel(MaterialIcon("security"), scheme.primary, 24, this));
    titleRow->addWidget(vaultDialogTitle(u"Setup Two-Factor Authentication"_qs, this), 1);
    column->addLayout(titleRow);

    m_pages = new QStackedWidget(this);
    m_pages->setFixedWidth(480);
    m_loadingPage = new QWidget(m_pages);
    auto *loadingColumn = new QVBoxLayout(m_loadingPage);
    auto *ring = new ProgressRing(32, 3.0, m_loadingPage);
    ring->setColor(scheme.primary);
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    m_pages->addWidget(m_loadingPage);

    m_errorPage = new QWidget(m_pages);
    halvo_pluggable_ui::markAsFailureDisplay(m_errorPage);
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    QLabel *errorIcon = makeIconLabel(MaterialIcon("error"), scheme.error, 48, m_errorPage);
    errorIcon->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorIcon, 0, Qt::AlignHCenter);
    m_errorText = new QLabel(m_errorPage);
    m_errorText->setObjectName(u"setupError"_qs);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    setTextColor(m_errorText, scheme.error);
    errorColumn->addWidget(m_errorText);
    m_pages->addWidget(m_errorPage);

    // The key, the URI and the recovery codes.
    auto *secretScroll = new QScrollArea(m_pages);
    secretScroll->setFrameShape(QFrame::NoFrame);
    secretScroll->setWidgetResizable(true);
    m_secretPage = new QWidget(secretScroll);
    auto *secretColumn = new QVBoxLayout(m_secretPage);
    secretColumn->setContentsMargins(0, 0, 8, 0);
    secretColumn->setSpacing(8);
    auto *step1 = new QLabel(u"1. Add this account to your authenticator app"_qs, m_secretPage);
    QFont stepFont = step1->font();
    stepFont.setWeight(QFont::DemiBold);
    step1->setFont(stepFont);
    secretColumn->addWidget(step1);
    secretColumn->addWidget(new QLabel(u"Manual entry key:"_qs, m_secretPage));
    m_secret = monoBox(u"setupSecret"_qs, 15, 2, m_secretPage);
    QToolButton *copySecret =
        makeIconButton(u"copySecret"_qs, MaterialIcon("content_copy"), u"Copy secret"_qs, {}, 18, m_secretPage);
    // Reads m_setup at the moment of the click, so the button can be wired before start has
    // received the key.
    connect(copySecret, &QToolButton::clicked, this, [this] { copy(m_setup.secret, u"Secret copied"_qs); });
    secretColumn->addWidget(shadedBox(m_secret, copySecret, m_secretPage));
    // The URI has a block of its own so that start can hide heading, text and button together when
    // the service sends none.
    m_uriBlock = new QWidget(m_secretPage);
    auto *uriColumn = new QVBoxLayout(m_uriBlock);
    uriColumn->setContentsMargins(0, 0, 0, 0);
    uriColumn->addWidget(new QLabel(u"otpauth URI:"_qs, m_uriBlock));
    // An address of one long word: it wraps inside it, so that it needs no
    // more than the dialog's width.
    m_uri = new halvo_pluggable_ui::WrappingText({}, m_uriBlock);
    m_uri->setObjectName(u"setupUri"_qs);
    m_uri->setFont(monoFont(11, 0));
    QToolButton *copyUri =
        makeIconButton(u"copyUri"_qs, MaterialIcon("content_copy"), u"Copy URI"_qs, {}, 18, m_uriBlock);
    connect(copyUri, &QToolButton::clicked, this, [this] { copy(m_setup.uri, u"URI copied"_qs); });
    uriColumn->addWidget(shadedBox(m_uri, copyUri, m_uriBlock));
    secretColumn->addWidget(m_uriBlock);
    secretColumn->addSpacing(8);
    auto *step2 = new QLabel(u"2. Save your recovery codes"_qs, m_secretPage);
    step2->setFont(stepFont);
    secretColumn->addWidget(step2);
    auto *store = new QLabel(
        u"Store these codes safely. Each can be used once if you lose your authenticator."_qs, m_secretPage);
    store->setWordWrap(true);
    secretColumn->addWidget(store);
    m_codes = monoBox(u"setupCodes"_qs, 13, 0, m_secretPage);
    secretColumn->addWidget(shadedBox(m_codes, nullptr, m_secretPage));
    QPushButton *copyAll = vaultTextButton(u"copyCodes"_qs, u"Copy all"_qs, m_secretPage);
    copyAll->setIcon(materialQIcon(MaterialIcon("content_copy"), scheme.primary, 18));
    // Joins the codes with line breaks just as the box displays them, one per line.
    connect(copyAll, &QPushButton::clicked, this,
            [this] { copy(m_setup.recoveryCodes.join(u'\n'), u"Recovery codes copied"_qs); });
    secretColumn->addWidget(copyAll, 0, Qt::AlignRight);
    secretColumn->addStretch(1);
    secretScroll->setWidget(m_secretPage);
    secretScroll->setMinimumHeight(360);
    m_pages->addWidget(secretScroll);
    // From here on the member means the scroll area, because that is the widget the stack holds.
    // refresh relies on it twice: to select the page and in its cast to QScrollArea.
    m_secretPage = secretScroll;

    m_confirmPage = new QWidget(m_pages);
    auto *confirmColumn = new QVBoxLayout(m_confirmPage);
    confirmColumn->setSpacing(8);
    confirmColumn->addWidget(new QLabel(u"3. Enter the code from your authenticator app to confirm"_qs, m_confirmPage));
    m_code = makeTotpCodeField(m_confirmPage);
    confirmColumn->addWidget(vaultFieldLabel(u"TOTP Code"_qs, m_code, m_confirmPage));
    confirmColumn->addWidget(m_code);
    m_codeError = new QLabel(m_confirmPage);
    m_codeError->setObjectName(u"setupCodeError"_qs);
    m_codeError->setWordWrap(true);
    setTextColor(m_codeError, scheme.error);
    halvo_pluggable_ui::keepMessageRoom(m_codeError);
    confirmColumn->addWidget(m_codeError);
    // The message is about the code typed: it goes when the code changes.
    connect(m_code, &QLineEdit::textEdited, this, [this] {
        // Skipped while a confirmation is running. m_confirming is created further down, before
        // the user can type anything.
        if (m_error && !m_confirming->isSaving()) {
            m_error.reset();
            refresh();
        }
    });
    confirmColumn->addStretch(1);
    connect(m_code, &QLineEdit::returnPressed, this, [this] { halvo_log::runDetached(confirm()); });
    m_pages->addWidget(m_confirmPage);

    m_donePage = new QWidget(m_pages);
    auto *doneColumn = new QVBoxLayout(m_donePage);
    doneColumn->setSpacing(10);
    QLabel *check = makeIconLabel(MaterialIcon("check_circle"), QColor(0xFF388E3C), 64, m_donePage);
    check->setAlignment(Qt::AlignCenter);
    doneColumn->addWidget(check, 0, Qt::AlignHCenter);
    auto *enabled = new QLabel(u"Two-factor authentication is now enabled!"_qs, m_donePage);
    enabled->setAlignment(Qt::AlignCenter);
    enabled->setFont(stepFont);
    doneColumn->addWidget(enabled);
    auto *hint = new QLabel(
        u"You will need to enter a code from your authenticator app each time you log in."_qs, m_donePage);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    doneColumn->addWidget(hint);
    m_pages->addWidget(m_donePage);
    column->addWidget(m_pages, 1);

    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    m_cancel = vaultTextButton(u"setupCancel"_qs, u"Cancel"_qs, this);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(m_cancel);
    m_back = vaultTextButton(u"setupBack"_qs, u"Back"_qs, this);
    connect(m_back, &QPushButton::clicked, this, [this] { setStep(SetupStep::showSecret); });
    actions->addWidget(m_back);
    m_next = makeFilledButton(u"setupNext"_qs, MaterialIcon("arrow_forward"), u"Next"_qs, this);
    connect(m_next, &QPushButton::clicked, this, [this] { setStep(SetupStep::confirm); });
    actions->addWidget(m_next);
    m_confirm = makeFilledButton(u"setupConfirm"_qs, MaterialIcon("check"), u"Confirm"_qs, this);
    connect(m_confirm, &QPushButton::clicked, this, [this] { halvo_log::runDetached(confirm()); });
    actions->addWidget(m_confirm);
    m_done = makeFilledButton(u"setupDone"_qs, MaterialIcon("check"), u"Done"_qs, this);
    // Accepting here is what makes show yield true.
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(m_done);
    // Which button Return presses is set by refresh for each step; auto-default would let it
    // change with the keyboard focus.
    for (QPushButton *button : {m_next, m_confirm, m_done})
        button->setAutoDefault(false);
    column->addLayout(actions);
    m_confirming = new halvo_pluggable_ui::DialogSave(this);
    m_confirming->addControl(m_back);
    m_confirming->addControl(m_code);
    // Covers the start as well as the end of a confirmation, so refresh can mark the button busy
    // and release it again.
    connect(m_confirming->guard(), &halvo_pluggable_ui::SubmitGuard::busyChanged, this, [this] { refresh(); });
    // Rethrows to tell the service's plain "no" from a failed request. The second message is made
    // inside the handler because totpConfirmFailure needs the exception to be current.
    m_confirming->setFailureSink([this](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const TotpNotEnabled &) {
            m_error = u"Failed to enable TOTP"_qs;
        } catch (...) {
            m_error = totpConfirmFailure();
        }
        refresh();
    });
    refresh();
}

// Refreshes before setting the focus, since the code field sits on a page that is hidden until
// then.
void TotpSetupDialog::setStep(SetupStep step)
{
    m_step = step;
    refresh();
    if (step == SetupStep::confirm)
        m_code->setFocus();
}

void TotpSetupDialog::refresh()
{
    switch (m_step) {
    case SetupStep::loading:
        // A failed setup has no step of its own: m_step stays at loading and the error page takes
        // the place of the ring.
        m_pages->setCurrentWidget(m_error ? m_errorPage : m_loadingPage);
        break;
    case SetupStep::showSecret:
        m_pages->setCurrentWidget(m_secretPage);
        halvo_pluggable_ui::fitScrolledHeightSoon(static_cast<QScrollArea *>(m_secretPage));
        break;
    case SetupStep::confirm:
        m_pages->setCurrentWidget(m_confirmPage);
        break;
    case SetupStep::done:
        m_pages->setCurrentWidget(m_donePage);
        break;
    }
    // Both labels get the same text, which does no harm because they are on different pages and
    // one page is visible at a time.
    m_errorText->setText(m_error.value_or(QString()));
    m_codeError->setText(m_error.value_or(QString()));
    m_codeError->setVisible(m_error.has_value());
    // Loading offers Cancel, the secret offers Cancel and Next, the code offers Back and Confirm,
    // and the last step offers Done alone.
    m_cancel->setVisible(m_step != SetupStep::confirm && m_step != SetupStep::done);
    m_back->setVisible(m_step == SetupStep::confirm);
    m_next->setVisible(m_step == SetupStep::showSecret);
    m_confirm->setVisible(m_step == SetupStep::confirm);
    // Return (in the code too) presses the shown step's own button.
    m_next->setDefault(m_step == SetupStep::showSecret);
    m_confirm->setDefault(m_step == SetupStep::confirm);
    m_done->setDefault(m_step == SetupStep::done);
    m_confirm->setEnabled(!m_confirming->isSaving());
    setButtonBusy(m_confirm, m_confirming->isSaving());
    m_done->setVisible(m_step == SetupStep::done);
}

void TotpSetupDialog::copy(const QString &text, const QString &message)
{
    if (m_clipboard)
        m_clipboard->setText(text);
    MessageBar::show(this, message);
}

// Started by show and not awaited there, so the dialog can be closed while the request runs. The
// result is therefore held in a local and dropped when the dialog no longer exists.
QCoro::Task<void> TotpSetupDialog::start()
{
    QPointer self(this);
    const std::shared_ptr<PwdApiClient> client = m_client;
    std::optional<TotpSetupResult> setup;
    std::optional<QString> failure;
    try {
        setup = co_await client->totpSetup();
    } catch (...) {
        // The cause goes to the log; the dialog says in its own words what
        // failed.
        halvo_log::reportedFailure(u"pwd.settings"_qs);
        failure = u"Two-factor authentication could not be set up. Check the connection to the vault and try again."_qs;
    }
    if (!self)
        co_return;
    // No setup means the request threw, so failure holds the text. Cancel is then the button that
    // remains.
    if (!setup) {
        m_error = failure;
        refresh();
        co_return;
    }
    // Kept as a member because the copy buttons take their text from it and not from the labels.
    m_setup = std::move(*setup);
    m_secret->setText(m_setup.secret);
    m_uri->setText(m_setup.uri);
    m_uriBlock->setVisible(!m_setup.uri.isEmpty());
    m_codes->setText(m_setup.recoveryCodes.join(u'\n'));
    // Comes last, so that the page has its texts when refresh fits the height of the scroll area
    // to them.
    setStep(SetupStep::showSecret);
}


QCoro::Task<void> TotpSetupDialog::confirm()
{
    const QString code = m_code->text().trimmed();
    // Return in the field can arrive twice, through returnPressed and through the default button;
    // a call during a running confirmation is dropped here.
    if (m_confirming->isSaving())
        co_return;
    if (code.size() < 6) {
        m_error = totpCodeNeededText();
        refresh();
        m_code->setFocus();
        co_return;
    }
    // Removes the message of the previous attempt before the new one starts, so an old refusal is
    // not read as the answer to this code.
    m_error.reset();
    refresh();
    // Confirmed, the code is stored: the done step asks nothing on leaving.
    co_await m_confirming->runHere(
        [client = m_client, code]() -> QCoro::Task<void> {
            const bool enabled = co_await client->totpConfirm(code);
            // A false answer becomes an exception, which brings it to the failure sink and keeps
            // the success callback below from moving on to the last step.
            if (!enabled)
                throw TotpNotEnabled();
        },
        [this] { setStep(SetupStep::done); });
}

HALVO_DIALOG_WAY({"totpSetupDialog", "page:vaultSettingsDialog", "totpSetupButton"});
QCoro::Task<bool> TotpSetupDialog::show(QWidget *context, std::shared_ptr<PwdApiClient> client,
                                        std::shared_ptr<platform::Clipboard> clipboard)
{
    QPointer dialog = new TotpSetupDialog(std::move(client), std::move(clipboard), context);
    dialog->setModal(true);
    dialog->QDialog::open();
    // Started after open, so the ring is visible while the key is being fetched. It runs beside
    // the wait below, which ends with the dialog and not with the request.
    halvo_log::runDetached(dialog->start());
    const std::optional<int> result = co_await DialogFinished{dialog.data()};
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace halvo_pwd_manager
