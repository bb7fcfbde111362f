#include "pwd_admin/views/add_vault_dialog.h"

#include "halvo_pwd_manager/services/pwd_api_client.h"
#include "halvo_pwd_manager/views/vault_dialog_parts.h"

#include "halvo_base/net/service_address.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_http_warning.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace pwd_admin {

using namespace halvo_pluggable_ui;
using halvo_pwd_manager::vaultDialogColumn;
using halvo_pwd_manager::vaultDialogTitle;
using halvo_pwd_manager::vaultFieldLabel;
using halvo_pwd_manager::vaultTextButton;
using halvo_pwd_manager::vaultTextField;

namespace {
const QColor kTestSuccess(0xFF4CAF50);
const QColor kTestFailure(0xFFF44336);
} // namespace

AddVaultDialog::AddVaultDialog(std::optional<QString> name, std::optional<QString> url, QString defaultUrl,
                               QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"addVaultDialog"_qs);
    const bool editing = name.has_value();
    const QString heading = editing ? u"Edit Vault"_qs : u"Add Vault"_qs;
    setWindowTitle(heading);
    setMinimumWidth(420);
    QVBoxLayout *column = vaultDialogColumn(this);
    column->addWidget(vaultDialogTitle(heading, this));

    m_nameCtrl = vaultTextField(u"vaultName"_qs, MaterialIcon("label"), this);
    m_nameCtrl->setPlaceholderText(u"Personal"_qs);
    m_nameCtrl->setText(name.value_or(QString()));
    column->addWidget(vaultFieldLabel(u"Name"_qs, m_nameCtrl, this));
    column->addWidget(m_nameCtrl);
    m_urlCtrl = vaultTextField(u"vaultUrl"_qs, MaterialIcon("link"), this);
    m_urlCtrl->setPlaceholderText(defaultUrl);
    m_urlCtrl->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    m_urlCtrl->setText(url ? *url : (editing ? QString() : defaultUrl));
    column->addWidget(vaultFieldLabel(u"URL"_qs, m_urlCtrl, this));
    column->addWidget(m_urlCtrl);
    // Plain http carries the master password's hash and the vault's
    // session in the clear.
    column->addWidget(makePlainHttpWarning(m_urlCtrl, this));

    auto *testRow = new QHBoxLayout();
    m_test = makeOutlinedButton(u"testVault"_qs, MaterialIcon("signal_cellular_alt"), u"Test Connection"_qs, this);
    m_test->setAutoDefault(false);
    connect(m_test, &QPushButton::clicked, this, [this] { halvo_log::runDetached(testConnection()); });
    testRow->addWidget(m_test);
    m_testIcon = makeIconLabel(MaterialIcon("check_circle"), kTestSuccess, 18, this);
    testRow->addWidget(m_testIcon);
    m_testMark = new QLabel(this);
    m_testMark->setObjectName(u"testResult"_qs);
    testRow->addWidget(m_testMark);
    testRow->addStretch(1);
    column->addLayout(testRow);

    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    QPushButton *cancel = vaultTextButton(u"cancelVault"_qs, u"Cancel"_qs, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    QPushButton *saveButton =
        makeFilledButton(u"saveVault"_qs, MaterialIcon("check"), editing ? u"Save"_qs : u"Add"_qs, this);
    saveButton->setAutoDefault(false);
    connect(saveButton, &QPushButton::clicked, this, &AddVaultDialog::save);
    actions->addWidget(saveButton);
    column->addLayout(actions);

    refreshTest();
    QTimer::singleShot(0, m_nameCtrl, [field = m_nameCtrl] { field->setFocus(); });
}

void AddVaultDialog::refreshTest()
{
    m_test->setEnabled(!m_testing);
    m_test->setText(m_testing ? u"Testing..."_qs : u"Test Connection"_qs);
    halvo_pwd_manager::setButtonBusy(m_test, m_testing);
    const bool ended = m_testResult != TestResult::none;
    const bool ok = m_testResult == TestResult::success;
    m_testIcon->setVisible(ended);
    m_testMark->setVisible(ended);
    if (!ended)
        return;
    const QColor color = ok ? kTestSuccess : kTestFailure;
    setIconLabel(m_testIcon, ok ? MaterialIcon("check_circle") : MaterialIcon("error"), color, 18);
    m_testMark->setText(ok ? u"Connected"_qs : u"Failed"_qs);
    setTextColor(m_testMark, color);
}

void AddVaultDialog::save()
{
    const QString name = m_nameCtrl->text().trimmed();
    const std::optional<QString> url = halvo_base::normalizeTypedServiceAddress(m_urlCtrl->text());
    if (name.isEmpty() || !url)
        return;
    if (m_urlCtrl->text().trimmed() != *url)
        m_urlCtrl->setText(*url);
    m_result = VaultServerInput{name, *url};
    accept();
}

QCoro::Task<void> AddVaultDialog::testConnection()
{
    if (m_testing)
        co_return;
    const std::optional<QString> url = halvo_base::normalizeTypedServiceAddress(m_urlCtrl->text());
    if (!url) {
        m_testResult = TestResult::failure;
        refreshTest();
        co_return;
    }
    if (m_urlCtrl->text().trimmed() != *url)
        m_urlCtrl->setText(*url);
    QPointer self(this);
    m_testing = true;
    m_testResult = TestResult::none;
    refreshTest();
    bool healthy = false;
    try {
        const auto client = std::make_shared<halvo_pwd_manager::PwdApiClient>(*url);
        healthy = co_await client->checkHealth();
    } catch (...) {
        healthy = false;
    }
    if (!self)
        co_return;
    m_testing = false;
    m_testResult = healthy ? TestResult::success : TestResult::failure;
    refreshTest();
}

} // namespace pwd_admin
