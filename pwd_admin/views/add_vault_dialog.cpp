/*
 * Builds the form that adds or edits a vault entry, from two text fields, a connection test and a
 * row of buttons. The test object reads the address field and also hands save() the address to
 * keep, so the test and the save share one reading of it. save() records the input in m_result,
 * then either accepts the dialog at once or passes the function installed by setSave() to m_save.
 * setSave() therefore has to run before the user can save, if the dialog is to do the storing.
 */
#include "pwd_admin/views/add_vault_dialog.h"

#include "halvo_pwd_manager/services/pwd_api_client.h"
#include "halvo_pwd_manager/views/vault_dialog_parts.h"

#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/connection_test.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/needs_filled.h"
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
    // The presence of a name selects editing, even when that name is empty; the url has no say in
    // it.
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
    // An example, so that an emptied field reads as empty.
    m_urlCtrl->setPlaceholderText(u"e.g. "_qs + defaultUrl);
    m_urlCtrl->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    // A given url wins. Without one, editing starts with an empty field and adding starts with
    // defaultUrl. So the name "Home" with no url opens as "Edit Vault" with just the grey example
    // in the field.
    m_urlCtrl->setText(url ? *url : (editing ? QString() : defaultUrl));
    column->addWidget(vaultFieldLabel(u"URL"_qs, m_urlCtrl, this));
    column->addWidget(m_urlCtrl);
    // Plain http carries the master password's hash and the vault's
    // session in the clear.
    column->addWidget(makePlainHttpWarning(m_urlCtrl, this));

    auto *testRow = new QHBoxLayout();
    m_test = new ConnectionTest(
        ConnectionTestLook{u"testVault"_qs, MaterialIcon("signal_cellular_alt"), {}, u"Connected"_qs, kTestSuccess,
                           kTestFailure, false, halvo_pwd_manager::setButtonBusy},
        m_urlCtrl,
        [](QString url) -> QCoro::Task<bool> {
            // The lambda captures nothing and takes the address by value, so what the coroutine
            // needs lives in its own frame, and the client lasts until the check has ended.
            const auto client = std::make_shared<halvo_pwd_manager::PwdApiClient>(std::move(url));
            co_return co_await client->checkHealth();
        },
        testRow, this);
    // Push buttons in a QDialog are auto-default unless told otherwise; with the focus here, Enter
    // would start a test instead of saving.
    m_test->button()->setAutoDefault(false);
    column->addLayout(testRow);

    m_failure = new QLabel(this);
    m_failure->setObjectName(u"saveFailure"_qs);
    m_failure->setWordWrap(true);
    // Failure words may quote foreign text, which plain format shows literally instead of reading
    // it as markup.
    m_failure->setTextFormat(Qt::PlainText);
    setTextColor(m_failure, kTestFailure);
    m_failure->hide();
    column->addWidget(m_failure);

    // Spare height stands over the buttons, not shared among the labels:
    // a failure that grows the dialog shifts no field by a pixel.
    column->addStretch(1);
    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    QPushButton *cancel = vaultTextButton(u"cancelVault"_qs, u"Cancel"_qs, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    QPushButton *saveButton =
        makeFilledButton(u"saveVault"_qs, MaterialIcon("check"), editing ? u"Save"_qs : u"Add"_qs, this);
    saveButton->setDefault(true);
    enableWhenFilled(saveButton, {{m_nameCtrl, u"Enter a name."_qs}, {m_urlCtrl, u"Enter the vault's address."_qs}});
    connect(saveButton, &QPushButton::clicked, this, &AddVaultDialog::save);
    actions->addWidget(saveButton);
    column->addLayout(actions);
    m_save = new DialogSave(this);
    for (QWidget *control : std::initializer_list<QWidget *>{m_nameCtrl, m_urlCtrl, m_test->button(), cancel})
        m_save->addControl(control);
    m_save->addButton(saveButton, editing ? u"Saving…"_qs : u"Adding…"_qs);

    // Waits for the next turn of the event loop, when construction is over. The field is the
    // timer's context, so the call is dropped if the field is gone by then.
    QTimer::singleShot(0, m_nameCtrl, [field = m_nameCtrl] { field->setFocus(); });
}

void AddVaultDialog::save()
{
    // A name of nothing but blanks counts as empty and ends the save before the address is taken.
    const QString name = m_nameCtrl->text().trimmed();
    if (name.isEmpty())
        return;
    const std::optional<QString> url = m_test->takeAddress();
    if (!url)
        return;
    // Set before anything is stored, so a value in m_result does not prove that the store
    // succeeded.
    m_result = VaultServerInput{name, *url};
    if (!m_sends) {
        accept();
        return;
    }
    // The closure owns copies of the function and the input and reads no member when it runs.
    m_save->run([sends = m_sends, input = *m_result] { return sends(input); });
}

void AddVaultDialog::setSave(Save save, FailureWords words)
{
    // An empty function leaves save() on its direct path, which accepts without storing.
    m_sends = std::move(save);
    m_save->showFailureIn(m_failure, std::move(words));
}

bool AddVaultDialog::isSaving() const
{
    return m_save->isSaving();
}

QCoro::Task<void> AddVaultDialog::testConnection()
{
    return m_test->run();
}

AddVaultDialog::TestResult AddVaultDialog::testResult() const
{
    // Two questions in one value: no value means no outcome to show, while a value tells success
    // from failure.
    const std::optional<bool> result = m_test->result();
    return !result ? TestResult::none : *result ? TestResult::success : TestResult::failure;
}

bool AddVaultDialog::isTesting() const
{
    return m_test->isTesting();
}

} // namespace pwd_admin
