/*
 * Builds the form for one vault entry and turns what was typed into a PasswordEntry. show() opens
 * the form and waits for it to finish; save() collects the fields and either accepts at once or,
 * when a store was given, runs it through DialogSave and accepts only after it succeeded. Either
 * way m_result is set before accept(), because show() reads it once the dialog has finished.
 * generate() waits on a second dialog for a password, and the destructor wipes the password text.
 */
#include "halvo_pwd_manager/views/entry_form.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"

#include "halvo_pwd_manager/views/password_generator_dialog.h"
#include "halvo_pwd_manager/views/vault_dialog_parts.h"

#include "halvo_base/text/secret_wipe.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/needs_filled.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_pwd_manager {

using halvo_pluggable_ui::MaterialIcon;

namespace {

// Keeps "nothing entered" apart from text: "  bob " becomes "bob", while a field of spaces alone
// becomes absent and not an empty string.
std::optional<QString> trimmedOrAbsent(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Draws four 32-bit words from the system's random source: 16 bytes, written as 32 hexadecimal
// digits. Nothing checks for an id already in use; uniqueness rests on the 128 random bits.
QString newEntryId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

} // namespace

EntryForm::EntryForm(std::optional<PasswordEntry> existing, std::shared_ptr<platform::Clipboard> clipboard,
                     const halvo_base::Clock *clock, QWidget *parent)
    : QDialog(parent)
    , m_existing(std::move(existing))
    , m_clipboard(std::move(clipboard))
    , m_clock(clock)
{
    setObjectName(u"entryForm"_qs);
    const QString heading = m_existing ? u"Edit Entry"_qs : u"Add Entry"_qs;
    setWindowTitle(heading);
    QVBoxLayout *outer = vaultDialogColumn(this);
    outer->addWidget(vaultDialogTitle(heading, this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setFixedWidth(420);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    const PasswordEntry none;
    // A reference to either the existing entry or the empty one, so the fields below are filled
    // the same way for adding and editing. `none` has to live as long as `from` does.
    const PasswordEntry &from = m_existing ? *m_existing : none;
    m_title = vaultTextField(u"entryTitle"_qs, MaterialIcon("title"), content);
    m_title->setText(from.title);
    column->addWidget(vaultFieldLabel(u"Title *"_qs, m_title, content));
    column->addWidget(m_title);
    m_username = vaultTextField(u"entryUsername"_qs, MaterialIcon("person"), content);
    m_username->setText(from.username.value_or(QString()));
    column->addWidget(vaultFieldLabel(u"Username / Email"_qs, m_username, content));
    column->addWidget(m_username);
    m_password = vaultTextField(u"entryPassword"_qs, MaterialIcon("key"), content);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setText(from.password.value_or(QString()));
    m_reveal = vaultRevealButton(u"entryReveal"_qs, content);
    connect(m_reveal, &QToolButton::clicked, this, [this] {
        // `hidden` is the state after the click, not before it: a visible password gives true, so
        // the echo mode goes back to Password and the icon follows.
        const bool hidden = m_password->echoMode() != QLineEdit::Password;
        m_password->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
        setRevealIcon(m_reveal, hidden);
    });
    auto *generateButton = new QToolButton(content);
    generateButton->setObjectName(u"entryGenerate"_qs);
    generateButton->setAutoRaise(true);
    generateButton->setToolTip(u"Generate"_qs);
    generateButton->setAccessibleName(u"Generate"_qs);
    generateButton->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("auto_awesome"),
                                                              halvo_pluggable_ui::shellScheme().primary, 20));
    generateButton->setIconSize(QSize(20, 20));
    connect(generateButton, &QToolButton::clicked, this, [this] { halvo_log::runDetached(generate()); });
    column->addWidget(vaultFieldLabel(u"Password"_qs, m_password, content));
    column->addWidget(vaultFieldWithButtons(m_password, {m_reveal, generateButton}, content));
    m_url = vaultTextField(u"entryUrl"_qs, MaterialIcon("link"), content);
    m_url->setText(from.url.value_or(QString()));
    column->addWidget(vaultFieldLabel(u"URL"_qs, m_url, content));
    column->addWidget(m_url);
    m_notes = new QPlainTextEdit(content);
    m_notes->setObjectName(u"entryNotes"_qs);
    m_notes->setPlainText(from.notes.value_or(QString()));
    // Room for three lines plus 16 pixels for frame and margins: with a line spacing of 17 pixels
    // the field is 67 high.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 3 + 16);
    column->addWidget(vaultFieldLabel(u"Notes"_qs, m_notes, content));
    column->addWidget(m_notes);
    scroll->setWidget(content);
    scroll->setMinimumWidth(420 + 4);
    // Read only after all fields are in the column, since the size hint comes from them. Content
    // 400 high asks for 404 pixels; content 600 high stops at 480 and scrolls.
    scroll->setMinimumHeight(qMin(content->sizeHint().height() + 4, 480));
    outer->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    QPushButton *cancel = vaultTextButton(u"entryCancel"_qs, u"Cancel"_qs, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    QPushButton *saveButton = halvo_pluggable_ui::makeFilledButton(
        u"entrySave"_qs, MaterialIcon("check"), m_existing ? u"Save"_qs : u"Add"_qs, this);
    saveButton->setDefault(true);
    // Ties the button to the title, the one field an entry cannot do without.
    halvo_pluggable_ui::enableWhenFilled(saveButton, {{m_title, u"Enter a title."_qs}});
    connect(saveButton, &QPushButton::clicked, this, &EntryForm::save);
    actions->addWidget(saveButton);
    outer->addLayout(actions);
    // With a store, the entry is saved while the form stays: leaving
    // meanwhile says that the save goes on, and a failure shows here with
    // everything typed.
    auto *failure = new QLabel(this);
    failure->setObjectName(u"entryFailure"_qs);
    failure->setWordWrap(true);
    failure->setTextFormat(Qt::PlainText);
    failure->hide();
    outer->addWidget(failure);
    m_saving = new halvo_pluggable_ui::DialogSave(this);
    m_saving->addControl(cancel);
    m_saving->addControl(scroll);
    m_saving->addButton(saveButton, u"Saving…"_qs);
    m_saving->showFailureIn(failure, u"Not saved: "_qs, u"pwd.vault"_qs, platform::Language::english);
    // When a save ends and the form stays open, the button's state is worked out again from the
    // title.
    connect(m_saving->guard(), &halvo_pluggable_ui::SubmitGuard::busyChanged, saveButton, [saveButton](bool busy) {
        if (!busy)
            halvo_pluggable_ui::refreshNeeds(saveButton);
    });

    // Return in the title calls save() directly and does not go through the button's enabled
    // state, which is one reason save() checks for a blank title itself.
    connect(m_title, &QLineEdit::returnPressed, this, &EntryForm::save);
    // Runs once the event loop is reached, after the caller has had the chance to open the form.
    // With m_title as the context object, the call is dropped if the field is deleted first.
    QTimer::singleShot(0, m_title, [title = m_title] { title->setFocus(); });
}

EntryForm::~EntryForm()
{
    // The text the field returns shares the field's own buffer: setText
    // drops the field's reference and its undo steps (clear() would keep
    // every character as an undo step), and the buffer is wiped in place
    // unless a saved entry still holds it. What an input method may have
    // kept cannot be reached.
    QString typed = m_password->text();
    m_password->setText(QString());
    halvo_base::wipeText(typed);
}

// Builds a whole new entry from the fields each time. Title, user name, URL and notes are trimmed,
// and a blank title ends the call with nothing changed.
void EntryForm::save()
{
    const QString title = m_title->text().trimmed();
    if (title.isEmpty())
        return;
    // Taken once, so a new entry gets exactly the same time for createdAt and updatedAt. Without a
    // clock the system time is used.
    const QDateTime now = m_clock ? m_clock->now() : QDateTime::currentDateTime();
    PasswordEntry entry;
    entry.id = m_existing ? m_existing->id : newEntryId();
    entry.title = title;
    entry.username = trimmedOrAbsent(m_username->text());
    // Not trimmed, unlike the other fields: spaces at either end can be part of a password. Only a
    // truly empty field counts as no password.
    entry.password = m_password->text().isEmpty() ? std::nullopt : std::optional<QString>(m_password->text());
    entry.url = trimmedOrAbsent(m_url->text());
    entry.notes = trimmedOrAbsent(m_notes->toPlainText());
    entry.updatedAt = VaultTime::fromDateTime(now);
    // After a failed first save of a new entry, m_existing holds that attempt, so a retry keeps
    // its creation time and only updatedAt moves on.
    entry.createdAt = m_existing ? m_existing->createdAt : entry.updatedAt;
    if (!m_store) {
        m_result = std::move(entry);
        accept();
        return;
    }
    // The same entry, its id kept, each time it is saved again.
    if (!m_existing)
        m_existing = entry;
    // The first function owns copies of the store and the entry, so it needs nothing from the form
    // while it runs. The second one does touch the form and so checks first that it still exists.
    m_saving->run([store = m_store, entry] { return store(entry); },
                  [self = QPointer<EntryForm>(this), entry] {
                      if (!self)
                          return;
                      self->m_result = entry;
                      self->accept();
                  });
}

QCoro::Task<void> EntryForm::generate()
{
    // The form can be deleted while the generator is open. Members may be touched after the wait
    // only if `self` is still set; a cancelled generator leaves the typed password as it was.
    QPointer self(this);
    const std::optional<QString> password = co_await PasswordGeneratorDialog::show(this, m_clipboard);
    if (self && password)
        m_password->setText(*password);
}

HALVO_DIALOG_WAY({"entryForm", "pwd-vaults", "vaultCard / addEntry", false, "unlocked vault"});
QCoro::Task<std::optional<PasswordEntry>> EntryForm::show(QWidget *context, std::optional<PasswordEntry> existing,
                                                          std::shared_ptr<platform::Clipboard> clipboard,
                                                          const halvo_base::Clock *clock, Store store)
{
    QPointer dialog = new EntryForm(std::move(existing), std::move(clipboard), clock, context);
    // Has to be set before the form opens: save() takes an empty m_store to mean that the caller
    // stores the entry itself.
    dialog->m_store = std::move(store);
    dialog->setModal(true);
    dialog->QDialog::open();
    const std::optional<int> finished = co_await halvo_pluggable_ui::DialogFinished{dialog.data()};
    std::optional<PasswordEntry> result;
    // The parent may have deleted the form during the wait; the result then stays empty, as after
    // a cancel.
    if (dialog) {
        if (finished == QDialog::Accepted)
            result = dialog->result();
        // The result is copied out before this. Deletion is left to the event loop, as the
        // dialog's own code may still be running further up the stack.
        dialog->deleteLater();
    }
    co_return result;
}

} // namespace halvo_pwd_manager
