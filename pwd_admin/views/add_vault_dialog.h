#pragma once

#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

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
    TestResult testResult() const { return m_testResult; }
    bool isTesting() const { return m_testing; }

    void save();
    QCoro::Task<void> testConnection();

private:
    void refreshTest();

    QLineEdit *m_nameCtrl = nullptr;
    QLineEdit *m_urlCtrl = nullptr;
    QPushButton *m_test = nullptr;
    QLabel *m_testIcon = nullptr;
    QLabel *m_testMark = nullptr;
    bool m_testing = false;
    TestResult m_testResult = TestResult::none;
    std::optional<VaultServerInput> m_result;
};

} // namespace pwd_admin
