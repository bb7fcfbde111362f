#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_pwd_manager/models/entry_v2.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace platform {
class Clipboard;
class ClipboardClearService;
} // namespace platform

namespace halvo_pwd_manager {
class CryptoService;
} // namespace halvo_pwd_manager

namespace halvo_ai_kavra_app {

// Where the vault picker puts values: plain ones on the clipboard, secrets
// through the clearing service (cleared again after a while) when there is
// one.
struct VaultPickerClipboard
{
    std::shared_ptr<platform::Clipboard> clipboard;
    std::shared_ptr<platform::ClipboardClearService> secrets;
};

// Quick access to the entries of one unlocked vault while signing in to a
// web page: lists them (sorted by title), shows each entry's fields, reveals
// secret fields on demand and copies any value. It never unlocks a vault.
// Revealed texts live only in this sheet and go when the connection
// changes, when its vault locks and when the sheet closes.
class VaultPickerSheet final : public QWidget
{
    Q_OBJECT
public:
    VaultPickerSheet(halvo_pwd_manager::VaultConnectionManager &manager, VaultPickerClipboard clipboard,
                     QWidget *parent = nullptr);
    ~VaultPickerSheet() override;

    using QWidget::show;
    // Opens the sheet over the window of `context` (70 % of its height,
    // draggable between 40 % and 95 %); completes when it closes.
    static QCoro::Task<void> show(QWidget *context, halvo_pwd_manager::VaultConnectionManager &manager,
                                  VaultPickerClipboard clipboard);
    // The sheet's way of opening, for callers that do not wait.
    static VaultPickerSheet *open(QWidget *context, halvo_pwd_manager::VaultConnectionManager &manager,
                                  VaultPickerClipboard clipboard);

    // The connection chosen on opening: the active one, else the first
    // unlocked one, else the first one.
    static halvo_pwd_manager::VaultConnectionPtr chooseConnection(
        const halvo_pwd_manager::VaultConnectionManager &manager);
    // Entry summaries sorted by lower-cased title (a missing one as empty).
    static QList<halvo_base::Json> sortedEntries(QList<halvo_base::Json> entries);
    // The title shown for an entry.
    static QString displayTitle(const halvo_base::Json &entry);
    static QString revealKey(const QString &entryId, const QString &fieldName);

    const halvo_pwd_manager::VaultConnectionPtr &connection() const { return m_connection; }
    const std::optional<QList<halvo_base::Json>> &entries() const { return m_entries; }
    const std::optional<QString> &message() const { return m_message; }
    bool isLoading() const { return m_loading; }
    const QHash<QString, QString> &revealed() const { return m_revealed; }
    bool hasDetail(const QString &entryId) const { return m_details.contains(entryId); }

    QCoro::Task<void> load();
    QCoro::Task<void> selectConnection(QString id);
    // Loads the entry's fields when not loaded yet (an entry row opening).
    QCoro::Task<void> ensureDetail(QString entryId);
    void toggleReveal(const QString &entryId, const QString &fieldName);
    void copy(const QString &entryId, const QString &fieldName);

signals:
    // After every redraw (tests wait for it).
    void redrawn();

private:
    std::optional<QString> plaintext(const halvo_pwd_manager::EntryField &field) const;
    const halvo_pwd_manager::EntryField *findField(const QString &entryId, const QString &fieldName) const;
    void watchLock();
    void forgetRevealed();
    void redraw();
    QWidget *buildEntry(const halvo_base::Json &entry, QWidget *parent);
    void fillFields(QWidget *box, const QString &entryId);
    void showBar(const QString &text);
    void showFailureBar(const QString &text);

    halvo_pwd_manager::VaultConnectionManager &m_manager;
    VaultPickerClipboard m_clipboard;
    std::unique_ptr<halvo_pwd_manager::CryptoService> m_crypto;
    halvo_pwd_manager::VaultConnectionPtr m_connection;
    std::optional<QList<halvo_base::Json>> m_entries;
    std::optional<QString> m_message;
    // Whether the message says that the listing failed (not that the vault
    // is locked or missing).
    bool m_messageIsFailure = false;
    bool m_loading = false;
    QHash<QString, halvo_pwd_manager::EntryV2> m_details;
    QHash<QString, QString> m_revealed;
    QSet<QString> m_open; // entry rows shown open
    // Every load and every connection change starts a new one: a listing
    // that answers for an older one is dropped.
    halvo_pluggable_ui::LatestLoad m_loads;
    QMetaObject::Connection m_lockWatch;

    QToolButton *m_reload = nullptr;
    QComboBox *m_connections = nullptr;
    QVBoxLayout *m_body = nullptr;
};

} // namespace halvo_ai_kavra_app
