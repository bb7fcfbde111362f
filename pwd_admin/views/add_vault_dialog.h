#pragma once

#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;

namespace halvo_pluggable_ui {
class ConnectionTest;
}

namespace pwd_admin {

struct VaultServerInput
{
    QString name;
    QString url;
};

// "Add Vault" / "Edit Vault": a name and the server's address, with a test
// of that address through a client of its own (no sign-in).
class AddVaultDialog final : public QDialog
{
    Q_OBJECT
public:
    enum class TestResult { none, success, failure };

    AddVaultDialog(std::optional<QString> name, std::optional<QString> url, QString defaultUrl,
                   QWidget *parent = nullptr);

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
};

} // namespace pwd_admin
