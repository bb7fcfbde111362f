/*
 * Collects a log server's name, address and key, and hands them on when the user saves. The
 * constructor lays out the form and wires its buttons. From then on save() reads the fields, takes
 * the address from m_test, and either closes the dialog at once or passes the entry through m_save
 * to the function given to setSave(). The states of a running test and a running save live in
 * m_test and m_save, so the small query methods only forward to them. setSave() has to come before
 * the user saves if the entry is to be sent while the dialog stays open.
 */
#include "log_admin/views/add_log_server_dialog.h"

#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/connection_test.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/needs_filled.h"
#include "halvo_pluggable_ui/views/kit/plain_http_warning.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "log_admin/models/log_texts.h"
#include "log_admin/services/log_api_client.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace log_admin {

using namespace halvo_pluggable_ui;

// The name alone decides the mode: a name that is set, even to an empty string, means editing,
// while an initial URL or key without a name still gives the "Add" texts.
AddLogServerDialog::AddLogServerDialog(QString defaultUrl, Initial initial, QWidget *parent)
    : QDialog(parent)
    , m_editMode(initial.name.has_value())
{
    setObjectName(u"addLogServerDialog"_qs);
    const QString title = m_editMode ? u"Edit Log Server"_qs : u"Add Log Server"_qs;
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(u"dialogTitle"_qs);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(20);
    heading->setFont(headingFont);
    column->addWidget(heading);

    // The fields share one parent widget, so that the whole form can be registered with m_save as
    // a single control further down.
    auto *content = new QWidget(this);
    content->setFixedWidth(420);
    auto *form = new QFormLayout(content);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(12);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    m_name = new QLineEdit(initial.name.value_or(QString()), content);
    m_name->setObjectName(u"serverName"_qs);
    m_name->setPlaceholderText(u"Halvo, ORSK, ..."_qs);
    m_name->setAccessibleName(u"Name"_qs);
    form->addRow(u"Name"_qs, m_name);

    // Only a missing URL falls back to the default; one that is set but empty stays empty.
    m_url = new QLineEdit(initial.url.value_or(defaultUrl), content);
    m_url->setObjectName(u"serverUrl"_qs);
    // An example, so that an emptied field reads as empty.
    m_url->setPlaceholderText(u"e.g. "_qs + defaultUrl);
    m_url->setAccessibleName(u"URL"_qs);
    form->addRow(u"URL"_qs, m_url);
    // Plain http carries the log key in the clear.
    // In a box of its own: a form layout gives a hidden row no room, and
    // the warning keeps its room so that the key's field does not move.
    auto *warningRoom = new QWidget(content);
    auto *warningColumn = new QVBoxLayout(warningRoom);
    warningColumn->setContentsMargins(0, 0, 0, 0);
    warningColumn->addWidget(makePlainHttpWarning(m_url, warningRoom));
    form->addRow(QString(), warningRoom);

    auto *keyRow = new QHBoxLayout;
    keyRow->setSpacing(4);
    m_key = new QLineEdit(initial.apiKey.value_or(QString()), content);
    m_key->setObjectName(u"serverKey"_qs);
    m_key->setPlaceholderText(u"halvolog_..."_qs);
    m_key->setAccessibleName(u"API Key"_qs);
    // Has to agree with m_obscured, which starts as true, and with the icon and tooltip given to
    // the eye button below, because toggleObscured() flips from that state.
    m_key->setEchoMode(QLineEdit::Password);
    // Hidden behind bullets ("•"), whatever the style draws by default.
    m_key->setStyleSheet(u"QLineEdit { lineedit-password-character: 8226; }"_qs);
    // The key never leaves the field through the clipboard while hidden.
    m_key->setContextMenuPolicy(Qt::NoContextMenu);
    keyRow->addWidget(m_key, 1);
    m_eye = makeIconButton(u"toggleKeyVisibility"_qs, MaterialIcon("visibility"), u"Show key"_qs, {}, 20, content);
    connect(m_eye, &QToolButton::clicked, this, &AddLogServerDialog::toggleObscured);
    keyRow->addWidget(m_eye);
    form->addRow(u"API Key"_qs, keyRow);
    column->addWidget(content);

    auto *testRow = new QHBoxLayout;
    testRow->setSpacing(8);
    // Needs m_url and m_key to exist already. The key is read when a test runs, so an edited key
    // counts without building this again. It is also read before the co_await, since a lambda's
    // captures live in the closure and not in the coroutine frame; the client is a local, so the
    // frame keeps it alive until the answer comes.
    m_test = new ConnectionTest(
        ConnectionTestLook{u"testConnection"_qs, MaterialIcon("network_check"), u"testMark"_qs, u"Reachable"_qs,
                           kavra_admin::FleetColors::green(), kavra_admin::FleetColors::red(), true},
        m_url,
        [key = m_key](QString url) -> QCoro::Task<bool> {
            auto client = std::make_shared<LogApiClient>(std::move(url), key->text().trimmed());
            co_return co_await client->validateConnection();
        },
        testRow, this);
    column->addLayout(testRow);

    m_failure = new QLabel(this);
    m_failure->setObjectName(u"saveFailure"_qs);
    m_failure->setWordWrap(true);
    // Plain text, so that an error message with angle brackets in it shows as it is and is not
    // taken for markup.
    m_failure->setTextFormat(Qt::PlainText);
    setTextColor(m_failure, bubbleScheme().error);
    m_failure->hide();
    column->addWidget(m_failure);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(u"Cancel"_qs, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"cancelButton"_qs);
    // The role only places the button: the box's accepted signal is not connected, so a click
    // closes nothing until save() has checked the fields.
    QPushButton *save = buttons->addButton(m_editMode ? u"Save"_qs : u"Add"_qs, QDialogButtonBox::AcceptRole);
    save->setObjectName(u"saveButton"_qs);
    save->setDefault(true);
    enableWhenFilled(save, {{m_name, u"Enter a name."_qs},
                            {m_url, u"Enter the server's address."_qs},
                            {m_key, u"Enter the API key."_qs}});
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Saving checks the fields first; an incomplete entry keeps the dialog open.
    connect(save, &QPushButton::clicked, this, &AddLogServerDialog::save);
    column->addWidget(buttons);
    m_save = new DialogSave(this);
    m_save->addControl(content);
    m_save->addControl(cancel);
    m_save->addButton(save, m_editMode ? u"Saving…"_qs : u"Adding…"_qs);

    m_name->setFocus();
}

// Flips m_obscured first and derives the rest from it. The icon and tooltip name what the next
// click does: after the first click the key is readable and the button offers "Hide key". The
// accessible name copies the tooltip, so it must be set last.
void AddLogServerDialog::toggleObscured()
{
    m_obscured = !m_obscured;
    m_key->setEchoMode(m_obscured ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setIcon(materialQIcon(m_obscured ? MaterialIcon("visibility") : MaterialIcon("visibility_off"), {}, 20));
    m_eye->setToolTip(m_obscured ? u"Show key"_qs : u"Hide key"_qs);
    m_eye->setAccessibleName(m_eye->toolTip());
}

// Hands back the test's own task without awaiting it, so this is a plain function and the caller
// awaits the run itself.
QCoro::Task<void> AddLogServerDialog::testConnection()
{
    return m_test->run();
}

std::optional<bool> AddLogServerDialog::testResult() const
{
    return m_test->result();
}

bool AddLogServerDialog::isTesting() const
{
    return m_test->isTesting();
}

void AddLogServerDialog::save()
{
    // Trimming comes before the check below, so a name or key made only of spaces counts as empty,
    // and " ORSK " is saved as "ORSK".
    const QString name = m_name->text().trimmed();
    const QString key = m_key->text().trimmed();
    // The address is checked whatever else is missing: its row says why.
    const std::optional<QString> url = m_test->takeAddress();
    if (!url || name.isEmpty() || key.isEmpty())
        return;
    // The order follows the struct's fields: key, name, URL. All three are strings, so a swap
    // would still compile. The value is set before sending and stays after a failed save, so it
    // alone does not tell that the dialog closed.
    m_input = LogServerInput{key, name, *url};
    // Without a save function the dialog is accepted at once and the caller takes the entry from
    // input().
    if (!m_sends) {
        accept();
        return;
    }
    // The closure holds copies of the function and the entry, so the save does not depend on the
    // members.
    m_save->run([sends = m_sends, input = *m_input] { return sends(input); });
}

// Passing an empty function brings back the behaviour without sending, where save() accepts the
// dialog directly.
void AddLogServerDialog::setSave(Save save, const QString &failedText)
{
    m_sends = std::move(save);
    m_save->showFailureIn(m_failure, failedText, u"log_admin.connections"_qs, platform::Language::english);
}

bool AddLogServerDialog::isSaving() const
{
    return m_save->isSaving();
}

} // namespace log_admin
