/*
 * Shows the entries of one password vault in a bottom sheet, where an entry unfolds to its fields
 * and a field can be shown or copied. Loading and clicks only change the sheet's state; redraw()
 * then rebuilds the visible rows from it. The entry list comes with load(), an entry's fields when
 * it is first opened, and a secret is decrypted at the moment it is shown or copied. Replies that
 * arrive after the sheet has closed or moved to another vault are dropped. Shown secrets stay in
 * m_revealed until they are hidden, the vault locks, another vault is chosen or the sheet goes.
 */
#include "halvo_ai_kavra_app/settings/views/vault_picker_sheet.h"
#include "halvo_log/services/error_reporter.h"
#include "platform/net/failure_words.h"

#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_base/json/json_reader.h"

#include "halvo_ai_kavra_app/settings/views/settings_widgets.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_base/text/secret_wipe.h"
#include "halvo_pwd_manager/crypto/crypto_service.h"
#include "platform/interfaces/clipboard_clear_service.h"
#include "platform/interfaces/clipboard.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using namespace halvo_pluggable_ui;
using halvo_pwd_manager::EntryField;
using halvo_pwd_manager::EntryV2;
using halvo_pwd_manager::VaultConnection;
using halvo_pwd_manager::VaultConnectionPtr;

namespace {

// One fixed mask for every secret, so the display does not tell how long the value is.
const QString kBullets = u"••••••••"_qs;

// Splits an error in two: the raw text goes to the log, and the caller gets the German wording to
// show to the user.
QString vaultErrorText(const std::exception &error)
{
    halvo_log::ErrorReporter::warn(u"kavra_app.vault_picker"_qs, u"failed"_qs, QString::fromUtf8(error.what()));
    return platform::wordsOf(error, platform::Language::german);
}

QToolButton *vaultIconButton(MaterialIcon icon, const QString &tip, const QString &objectName, QWidget *parent)
{
    return halvo_pluggable_ui::makeIconButton(objectName, icon, tip, shellScheme().onSurfaceVariant, 18, parent);
}

} // namespace

VaultPickerSheet::VaultPickerSheet(halvo_pwd_manager::VaultConnectionManager &manager, VaultPickerClipboard clipboard,
                                   QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_clipboard(std::move(clipboard))
    , m_crypto(std::make_unique<halvo_pwd_manager::CryptoService>())
{
    setObjectName(u"vaultPickerSheet"_qs);
    const ColorScheme &s = shellScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 8);
    auto *header = new QHBoxLayout;
    header->addWidget(settingsIcon(MaterialIcon("vpn_key"), s.primary, 22, this));
    auto *title = new QLabel(u"Passwort-Tresor"_qs, this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    m_reload = vaultIconButton(MaterialIcon("refresh"), u"Neu laden"_qs, u"vaultReload"_qs, this);
    connect(m_reload, &QToolButton::clicked, this, [this] { halvo_log::runDetached(load()); });
    header->addWidget(m_reload);
    column->addLayout(header);
    m_connections = new halvo_pluggable_ui::FittingComboBox(this);
    m_connections->setObjectName(u"vaultConnectionChoice"_qs);
    m_connections->setAccessibleName(u"Tresor"_qs);
    // activated comes only from a choice by the user, not from redraw() setting the index.
    // Choosing the vault already shown is ignored, so it does not throw away the loaded entries
    // and open rows.
    connect(m_connections, &QComboBox::activated, this, [this](int index) {
        const QString id = m_connections->itemData(index).toString();
        if (!m_connection || id != m_connection->id())
            halvo_log::runDetached(selectConnection(id));
    });
    column->addWidget(m_connections);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: %1;"_qs.arg(cssColor(s.outlineVariant)));
    column->addWidget(divider);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The sheet's own surface shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(scroll);
    body->setObjectName(u"vaultPickerBody"_qs);
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 4, 0, 4);
    m_body->setSpacing(2);
    scroll->setWidget(body);
    body->setAutoFillBackground(false); // setWidget switched it on
    column->addWidget(scroll, 1);

    // From here on the widgets made above must exist, since redraw() uses the drop-down, the
    // reload button and the body. With neither message nor entries set yet, this first drawing
    // shows the progress ring; open() then starts the load that replaces it.
    m_connection = chooseConnection(m_manager);
    watchLock();
    redraw();
}

VaultPickerSheet::~VaultPickerSheet()
{
    // Nothing revealed outlives the sheet.
    forgetRevealed();
}

HALVO_DIALOG_WAY({"vaultPickerSheet", "webview-capture", "captureVault"});
// The sheet is put into its BottomSheet before the load starts. The load runs detached, so the
// caller gets the sheet back while entries may still be on their way.
VaultPickerSheet *VaultPickerSheet::open(QWidget *context, halvo_pwd_manager::VaultConnectionManager &manager,
                                         VaultPickerClipboard clipboard)
{
    auto *sheet = new VaultPickerSheet(manager, std::move(clipboard));
    BottomSheet::Size size;
    size.initial = 0.7;
    size.min = 0.4;
    size.max = 0.95;
    BottomSheet::open(context, sheet, size);
    halvo_log::runDetached(sheet->load());
    return sheet;
}

// Same as open(), but the task completes only once the surrounding bottom sheet has closed. The
// sheet pointer is not used after that wait.
QCoro::Task<void> VaultPickerSheet::show(QWidget *context, halvo_pwd_manager::VaultConnectionManager &manager,
                                         VaultPickerClipboard clipboard)
{
    VaultPickerSheet *sheet = open(context, manager, std::move(clipboard));
    BottomSheetClosed closed{BottomSheet::of(sheet)};
    co_await closed;
}

// The manager's active vault wins even when it is locked, then the first unlocked one, then the
// first of all; null when there is none. With no active id, A locked and B unlocked, B is chosen;
// with both locked it is A, and load() shows the locked message.
VaultConnectionPtr VaultPickerSheet::chooseConnection(const halvo_pwd_manager::VaultConnectionManager &manager)
{
    if (const auto &active = manager.activeId()) {
        if (VaultConnectionPtr connection = manager.getById(*active))
            return connection;
    }
    const QList<VaultConnectionPtr> &all = manager.connections();
    for (const VaultConnectionPtr &connection : all) {
        if (connection->authController().isUnlocked())
            return connection;
    }
    return all.isEmpty() ? nullptr : all.first();
}

QList<Json> VaultPickerSheet::sortedEntries(QList<Json> entries)
{
    // Upper and lower case count as equal, and the stable sort leaves such ties in the order
    // received: "Mail" and "mail" do not swap between loads. Empty titles come first.
    std::stable_sort(entries.begin(), entries.end(), [](const Json &a, const Json &b) {
        return halvo_base::readString(a, "title").toLower() < halvo_base::readString(b, "title").toLower();
    });
    return entries;
}

QString VaultPickerSheet::displayTitle(const Json &entry)
{
    // A title of nothing but spaces also gets the placeholder.
    const QString title = halvo_base::readString(entry, "title").trimmed();
    return title.isEmpty() ? u"(ohne Titel)"_qs : title;
}

QString VaultPickerSheet::revealKey(const QString &entryId, const QString &fieldName)
{
    // Entry "7" with field "pin" gives "7:pin". The vault is not part of the key, which is why
    // selectConnection() empties m_revealed.
    return entryId + u":"_qs + fieldName;
}

void VaultPickerSheet::watchLock()
{
    // Called again after each change of vault, so the link to the previous vault's controller has
    // to go first. On the first call there is nothing to disconnect, which Qt allows.
    disconnect(m_lockWatch);
    if (!m_connection)
        return;
    // Revealed secrets go as soon as the vault leaves the unlocked state.
    m_lockWatch = connect(&m_connection->authController(), &halvo_pwd_manager::PwdAuthController::changed, this,
                          [this] {
                              // The controller may report other changes too; a redraw is needed
                              // only when there is something to hide.
                              if (m_connection && !m_connection->authController().isUnlocked() && !m_revealed.isEmpty()) {
                                  forgetRevealed();
                                  redraw();
                              }
                          });
}

void VaultPickerSheet::forgetRevealed()
{
    // By reference, so that the stored strings are wiped and not copies of them; clear() alone
    // would just release their memory.
    for (QString &text : m_revealed)
        halvo_base::wipeText(text);
    m_revealed.clear();
}

QCoro::Task<void> VaultPickerSheet::load()
{
    // Taken before the early returns as well, so that an older load still waiting for its reply
    // cannot write over the message set below.
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.start(this);
    if (!m_connection) {
        m_message = u"Kein Vault verbunden. Im Account/Security-Tab einen Vault hinzufügen."_qs;
        m_messageIsFailure = false;
        // An overtaken load returns without touching m_loading, so the newer one has to reset it
        // here; otherwise the reload button would stay disabled.
        m_loading = false;
        redraw();
        co_return;
    }
    if (!m_connection->authController().isUnlocked()) {
        m_messageIsFailure = false;
        m_message = u"🔒 Vault \"%1\" ist gesperrt. Im Security-Tab (Pwd Vaults) entsperren, dann hier neu laden."_qs.arg(
            m_connection->name());
        m_loading = false;
        redraw();
        co_return;
    }
    // m_entries is left alone: on a reload the old list stays visible under the hourglass icon,
    // and the progress ring appears only when no list has been loaded yet.
    m_loading = true;
    m_message.reset();
    redraw();
    // Keeps hold of the vault being asked, since selectConnection() can change m_connection during
    // the wait. Up to the ticket check the code uses only locals, because the sheet may be gone by
    // then.
    const VaultConnectionPtr connection = m_connection;
    std::optional<QList<Json>> listed;
    QString failure;
    try {
        listed = sortedEntries(co_await connection->apiClient()->listEntriesV2());
    } catch (const std::exception &error) {
        failure = vaultErrorText(error);
    }
    // Closed meanwhile, or another load (another connection) started.
    if (!ticket)
        co_return;
    m_loading = false;
    // After a failure an earlier list remains in m_entries, but redraw() looks at m_message first
    // and shows the error in its place.
    if (listed)
        m_entries = std::move(listed);
    else
        m_message = u"Einträge konnten nicht geladen werden: "_qs + failure;
    m_messageIsFailure = !listed.has_value();
    redraw();
}

QCoro::Task<void> VaultPickerSheet::selectConnection(QString id)
{
    // An id the manager does not know leaves everything as it was.
    VaultConnectionPtr chosen = m_manager.getById(id);
    if (!chosen)
        co_return;
    m_manager.setActive(id);
    m_connection = std::move(chosen);
    // Entries, details, revealed texts and open rows all belong to the previous vault and are
    // keyed without its id, so they must go before the new one is loaded. Without entries the next
    // redraw shows the progress ring.
    m_entries.reset();
    m_details.clear();
    forgetRevealed();
    m_open.clear();
    // Needs the new m_connection, so it comes after the assignment above.
    watchLock();
    co_await load();
}

// Fetches an entry's fields once and keeps them in m_details. The id is taken by value because it
// is still needed after the wait, when the caller's string may no longer exist.
QCoro::Task<void> VaultPickerSheet::ensureDetail(QString entryId)
{
    if (m_details.contains(entryId) || !m_connection)
        co_return;
    const VaultConnectionPtr connection = m_connection;
    const halvo_pluggable_ui::LoadTicket ticket = m_loads.follow(this);
    std::optional<EntryV2> detail;
    QString failure;
    try {
        detail = EntryV2::fromJson(co_await connection->apiClient()->getEntryV2(entryId));
    } catch (const std::exception &error) {
        failure = vaultErrorText(error);
    }
    // The ticket is tested first: once the sheet is gone, m_connection must not be read. The
    // second test keeps a late reply from the previous vault out of the new vault's details.
    if (!ticket || connection != m_connection)
        co_return;
    // Nothing is stored on failure, so closing and opening the entry sends the request again.
    if (!detail) {
        showFailureBar(u"Detail-Fetch fehlgeschlagen: "_qs + failure);
        co_return;
    }
    m_details.insert(entryId, std::move(*detail));
    redraw();
}

std::optional<QString> VaultPickerSheet::plaintext(const EntryField &field) const
{
    // A plain field without a value yields an empty text, not nullopt. Nullopt is kept for secrets
    // that cannot be decrypted: no vault, no encrypted value, a locked vault or a failed
    // decryption.
    if (!field.isSecret)
        return field.plainValue.value_or(QString());
    if (!m_connection || !field.encryptedValue || field.encryptedValue->isEmpty())
        return std::nullopt;
    // The key is read from the unlocked state at each use and never kept.
    const halvo_pwd_manager::DerivedKeysPtr keys = m_connection->authController().unlockedKeys();
    // A keys object can still be held after it was disposed, so a non-null pointer is not enough.
    if (!keys || keys->isDisposed())
        return std::nullopt;
    try {
        return m_crypto->decrypt(keys->encryptionKey(), *field.encryptedValue);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The result points into m_details and holds only until that container changes. Callers use it at
// once, without waiting in between. If names repeat, the first field is returned.
const EntryField *VaultPickerSheet::findField(const QString &entryId, const QString &fieldName) const
{
    const auto detail = m_details.constFind(entryId);
    if (detail == m_details.cend())
        return nullptr;
    for (const EntryField &field : detail->fields) {
        if (field.name == fieldName)
            return &field;
    }
    return nullptr;
}

void VaultPickerSheet::toggleReveal(const QString &entryId, const QString &fieldName)
{
    const QString key = revealKey(entryId, fieldName);
    // Hiding comes first and needs neither the field nor the key, so it also works when decryption
    // would not.
    if (auto it = m_revealed.find(key); it != m_revealed.end()) {
        it->fill(QChar(u'\0'));
        m_revealed.erase(it);
        redraw();
        return;
    }
    const EntryField *field = findField(entryId, fieldName);
    const std::optional<QString> text = field ? plaintext(*field) : std::nullopt;
    if (!text) {
        showBar(u"Vault gesperrt — entschlüsseln nicht möglich."_qs);
        return;
    }
    m_revealed.insert(key, *text);
    redraw();
}

// Decrypts for itself and does not look at m_revealed, so a secret can be copied while its row
// still shows the mask.
void VaultPickerSheet::copy(const QString &entryId, const QString &fieldName)
{
    const EntryField *field = findField(entryId, fieldName);
    const std::optional<QString> text = field ? plaintext(*field) : std::nullopt;
    if (!text) {
        showFailureBar(u"Konnte \"%1\" nicht entschlüsseln (Vault gesperrt?)"_qs.arg(fieldName));
        return;
    }
    // A text exists only if the field was found, so `field` is not null here.
    if (field->isSecret && m_clipboard.secrets)
        m_clipboard.secrets->copySecret(*text);
    else if (m_clipboard.clipboard)
        m_clipboard.clipboard->setText(*text);
    showBar(u"\"%1\" kopiert"_qs.arg(fieldName));
}

void VaultPickerSheet::showFailureBar(const QString &text)
{
    // A reply can arrive when the sheet is no longer on an open page; the message is then dropped.
    if (halvo_pluggable_ui::isOnOpenPage(this))
        MessageBar::showFailure(this, text);
}

void VaultPickerSheet::showBar(const QString &text)
{
    if (halvo_pluggable_ui::isOnOpenPage(this))
        MessageBar::show(this, text, std::chrono::seconds(2));
}

void VaultPickerSheet::redraw()
{
    // The drop-down: only with two connections or more; lock marks are
    // worked out now.
    const QList<VaultConnectionPtr> &all = m_manager.connections();
    {
        // Clearing and refilling moves the current index; with signals blocked nobody takes that
        // for a change of vault.
        const QSignalBlocker blocker(m_connections);
        m_connections->clear();
        for (const VaultConnectionPtr &connection : all) {
            const bool unlocked = connection->authController().isUnlocked();
            m_connections->addItem(connection->name() + (unlocked ? QString() : u" 🔒"_qs), connection->id());
        }
        // If the vault is no longer in the list, findData() gives -1 and the box has no current
        // item.
        if (m_connection)
            m_connections->setCurrentIndex(m_connections->findData(m_connection->id()));
    }
    m_connections->setVisible(all.size() >= 2);
    // Blocks only a second reload; another vault can still be chosen during a load, and load()
    // handles that through its ticket.
    m_reload->setEnabled(!m_loading);
    m_reload->setIcon(materialQIcon((m_loading ? MaterialIcon("hourglass_empty") : MaterialIcon("refresh")),
                                    shellScheme().onSurfaceVariant, 18));

    QWidget *host = m_body->parentWidget();
    // Often runs inside a signal of one of these very widgets, such as an entry header or an eye
    // button, so they must not be deleted on the spot. Hiding them keeps old and new rows from
    // showing together until deleteLater() takes effect. The layout item itself belongs to this
    // loop after takeAt().
    while (QLayoutItem *item = m_body->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const ColorScheme &s = shellScheme();
    // The order decides what is seen: a message hides any loaded list, no list means still
    // loading, and an empty list is a result of its own.
    if (m_message) {
        auto *message = new QLabel(*m_message, host);
        message->setObjectName(u"vaultPickerMessage"_qs);
        if (m_messageIsFailure)
            halvo_pluggable_ui::markAsFailureDisplay(message);
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        message->setAlignment(Qt::AlignCenter);
        m_body->addStretch(1);
        m_body->addWidget(message);
        m_body->addStretch(1);
    } else if (!m_entries) {
        m_body->addStretch(1);
        m_body->addWidget(new ProgressRing(28, 3.0, host), 0, Qt::AlignHCenter);
        m_body->addStretch(1);
    } else if (m_entries->isEmpty()) {
        QLabel *none = settingsNote(u"(keine Einträge)"_qs, host, s.outline);
        none->setObjectName(u"vaultPickerEmpty"_qs);
        none->setAlignment(Qt::AlignCenter);
        m_body->addStretch(1);
        m_body->addWidget(none);
        m_body->addStretch(1);
    } else {
        for (const Json &entry : *m_entries)
            m_body->addWidget(buildEntry(entry, host));
        m_body->addStretch(1);
    }
    // Sent last, when the body is complete for whoever listens.
    emit redrawn();
}

QWidget *VaultPickerSheet::buildEntry(const Json &entry, QWidget *parent)
{
    const QString id = halvo_base::readString(entry, "id");
    auto *box = new QWidget(parent);
    box->setObjectName(u"vaultEntry:"_qs + id);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QToolButton(box);
    header->setObjectName(u"vaultEntryHeader"_qs);
    header->setCheckable(true);
    // Set before toggled is connected below. The other way round, restoring an open entry would
    // run the handler, which calls redraw(), which builds the entry again.
    header->setChecked(m_open.contains(id));
    header->setAutoRaise(true);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setMinimumHeight(40);
    header->setIcon(materialQIcon(MaterialIcon("lock_outline"), shellScheme().onSurfaceVariant, 18));
    header->setText(displayTitle(entry));
    header->setAccessibleName(displayTitle(entry));
    header->setStyleSheet(u"QToolButton { text-align: left; padding: 6px 8px; }"_qs);
    column->addWidget(header);
    auto *fields = new QWidget(box);
    fields->setObjectName(u"vaultEntryFields"_qs);
    auto *fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(28, 0, 0, 6);
    fieldColumn->setSpacing(2);
    column->addWidget(fields);
    fields->setVisible(header->isChecked());
    if (header->isChecked())
        fillFields(fields, id);
    // The id is captured by value because the redraw replaces this box. m_open changes first,
    // since the new rows read their open state from it.
    connect(header, &QToolButton::toggled, this, [this, id](bool open) {
        if (open)
            m_open.insert(id);
        else
            m_open.remove(id);
        // Fields already loaded make this return at once and the redraw shows them. Otherwise the
        // redraw shows a small progress ring, and ensureDetail() redraws again when the reply is
        // in.
        if (open)
            halvo_log::runDetached(ensureDetail(id));
        redraw();
    });
    return box;
}

void VaultPickerSheet::fillFields(QWidget *box, const QString &entryId)
{
    // Relies on buildEntry() having given the box a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(box->layout());
    const ColorScheme &s = shellScheme();
    const auto detail = m_details.constFind(entryId);
    if (detail == m_details.cend()) {
        column->addWidget(new ProgressRing(18, 2.0, box), 0, Qt::AlignLeft);
        return;
    }
    if (detail->fields.isEmpty()) {
        column->addWidget(settingsNote(u"(keine Felder)"_qs, box, s.outline));
        return;
    }
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    for (const EntryField &field : detail->fields) {
        auto *row = new QWidget(box);
        row->setObjectName(u"vaultField:"_qs + field.name);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = new QLabel(field.name, row);
        name->setTextFormat(Qt::PlainText);
        QFont nameFont = name->font();
        nameFont.setPixelSize(13);
        name->setFont(nameFont);
        texts->addWidget(name);
        const QString key = revealKey(entryId, field.name);
        QString shown;
        // Plain values are shown as they are; a secret shows its text only while its key is in
        // m_revealed, and the mask otherwise.
        if (!field.isSecret)
            shown = field.plainValue.value_or(QString());
        else
            shown = m_revealed.value(key, kBullets);
        auto *value = new QLabel(row);
        value->setObjectName(u"vaultFieldValue"_qs);
        value->setTextFormat(Qt::PlainText);
        value->setFont(mono);
        value->setMinimumWidth(40);
        // The label's own text width is ignored in the layout, so a long value cannot push the
        // buttons out of the row. The text is shortened for display only; copy() takes the full
        // value.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        value->setText(halvo_pluggable_ui::elideLine(shown, QFontMetrics(mono), 360));
        texts->addWidget(value);
        line->addLayout(texts, 1);
        if (field.isSecret) {
            const bool open = m_revealed.contains(key);
            auto *eye = vaultIconButton((open ? MaterialIcon("visibility_off") : MaterialIcon("visibility")),
                                        open ? u"Verbergen"_qs : u"Anzeigen"_qs, u"vaultFieldReveal"_qs, row);
            // Captures the names and not the field: the details may be replaced while the row
            // exists, so findField() looks it up afresh at each click.
            connect(eye, &QToolButton::clicked, this,
                    [this, entryId, name = field.name] { toggleReveal(entryId, name); });
            line->addWidget(eye);
        }
        // Every field gets this button, whereas the eye above appears only for secrets.
        auto *copyButton = vaultIconButton(MaterialIcon("content_copy"), u"Kopieren"_qs, u"vaultFieldCopy"_qs, row);
        connect(copyButton, &QToolButton::clicked, this, [this, entryId, name = field.name] { copy(entryId, name); });
        line->addWidget(copyButton);
        column->addWidget(row);
    }
}

} // namespace halvo_ai_kavra_app
