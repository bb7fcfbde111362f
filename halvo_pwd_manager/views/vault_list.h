#pragma once

#include "halvo_pwd_manager/models/password_entry.h"
#include "halvo_pwd_manager/views/vault_screen_services.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace halvo_pluggable_ui {
class LazyColumn;
}

namespace halvo_pwd_manager {

class PwdAuthController;
class VaultController;

// The whole days (truncated) from the entry's last change to `now`.
qint64 entryAgeDays(const PasswordEntry &entry, const QDateTime &now);
// "2024-03-05 09:07" in the zone the stored time carries.
QString entryDateText(const VaultTime &time);

// One entry: its fields with copy buttons, the password in a password
// field, the notes and the two dates; edit and delete are the owner's.
class EntryDetail final : public QWidget
{
    Q_OBJECT
public:
    EntryDetail(PasswordEntry entry, const VaultScreenServices &services, QWidget *parent = nullptr);
    const PasswordEntry &entry() const { return m_entry; }

signals:
    void editRequested();
    void deleteRequested();

private:
    void copy(const QString &label, const QString &text);

    PasswordEntry m_entry;
    VaultScreenServices m_services;
};

// The screen of an unlocked vault: search, the entries, the selected one
// beside the list (720 px and wider) or in its place, and add, edit, delete
// and lock. Entries, filter and saving are the vault controller's; every
// press on the screen counts as activity against the auto-lock.
class VaultList final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideBreak = 720;
    static constexpr int kListWidth = 320;

    VaultList(VaultController &vault, PwdAuthController &auth, VaultScreenServices services,
              QWidget *parent = nullptr);
    ~VaultList() override;

    bool isNarrow() const { return width() < kWideBreak; }
    const std::optional<QString> &selectedId() const { return m_selectedId; }
    void select(std::optional<QString> id);
    EntryDetail *detail() const { return m_detail; }

    QCoro::Task<void> addEntry();
    QCoro::Task<void> editEntry(QString id);
    QCoro::Task<void> deleteEntry(QString id);
    // The list's lock: forgets entries and filter, then locks.
    void lockVault();

    // Set by a page whose bar stands above the list: that bar carries the
    // lock and, while an entry stands in place of the list, its title and
    // the way back to the entries. The list then shows no lock, and no bar
    // of its own over such an entry.
    void setInHostBar(bool inHostBar);
    // The title of the entry that stands in place of the list (a narrow list
    // with an entry open), or nothing.
    const std::optional<QString> &entryInPlace() const { return m_entryInPlace; }

signals:
    void entryInPlaceChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void rebuildRows(bool narrow);
    QWidget *buildRow(int index, QWidget *parent, bool narrow);
    void placeDetail(const std::optional<PasswordEntry> &selected);
    void showEntryInPlace(std::optional<QString> title);

    QPointer<VaultController> m_vault;
    QPointer<PwdAuthController> m_auth;
    VaultScreenServices m_services;
    std::optional<QString> m_selectedId;
    QList<PasswordEntry> m_shown;

    bool m_inHostBar = false;
    std::optional<QString> m_entryInPlace;
    QStackedWidget *m_header = nullptr;
    QWidget *m_headerRule = nullptr;
    QWidget *m_listLock = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_detailTitle = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyText = nullptr;
    QWidget *m_emptyAdd = nullptr;
    QWidget *m_content = nullptr;
    halvo_pluggable_ui::LazyColumn *m_list = nullptr;
    QWidget *m_rule = nullptr;
    QWidget *m_detailHost = nullptr;
    QLabel *m_selectHint = nullptr;
    QPointer<EntryDetail> m_detail;
};

} // namespace halvo_pwd_manager
