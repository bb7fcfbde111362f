#pragma once

#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace halvo_pluggable_ui {
class ConnectionTest;
class DialogSave;
}

namespace pwd_admin {

struct VaultServerInput
{
    QString name;
    QString url;
};

// "Add Vault" / "Edit Vault": a name and the server's address, with a test
// of that address through a client of its own (no sign-in). Saving stores
// them while the dialog stays: stored, it closes; a failure shows in it with
// what was typed.
class AddVaultDialog final : public QDialog
{
    Q_OBJECT
public:
    enum class TestResult { none, success, failure };

    AddVaultDialog(std::optional<QString> name, std::optional<QString> url, QString defaultUrl,
                   QWidget *parent = nullptr);

    // Stores what was typed; throws what failed.
    using Save = std::function<QCoro::Task<void>(VaultServerInput)>;
    // The words of a failed save (which log it).
    using FailureWords = std::function<QString(std::exception_ptr)>;
    void setSave(Save save, FailureWords words);
    bool isSaving() const;

    const std::optional<VaultServerInput> &result() const { return m_result; }
    TestResult testResult() const;
    bool isTesting() const;

    void save();
    QCoro::Task<void> testConnection();

private:
    QLineEdit *m_nameCtrl = nullptr;
    QLineEdit *m_urlCtrl = nullptr;
    halvo_pluggable_ui::ConnectionTest *m_test = nullptr;
    std::optional<VaultServerInput> m_result;
    QLabel *m_failure = nullptr;
    halvo_pluggable_ui::DialogSave *m_save = nullptr;
    Save m_sends;
};

} // namespace pwd_admin
