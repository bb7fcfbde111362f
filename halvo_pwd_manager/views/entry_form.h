#pragma once

#include "halvo_pwd_manager/models/password_entry.h"

#include <QDialog>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace halvo_base {
class Clock;
}

namespace platform {
class Clipboard;
}

namespace halvo_pluggable_ui {
class DialogSave;
}

namespace halvo_pwd_manager {

// "Add Entry" / "Edit Entry": title, user name, password (hidden, with the
// generator), URL and notes. Saving makes the entry: a new one gets a random
// 32-digit hexadecimal id, every save stamps updatedAt.
class EntryForm final : public QDialog
{
    Q_OBJECT
public:
    EntryForm(std::optional<PasswordEntry> existing, std::shared_ptr<platform::Clipboard> clipboard,
              const halvo_base::Clock *clock = nullptr, QWidget *parent = nullptr);
    ~EntryForm() override;

    // Stores an entry; fails in words where it was not (known to be) stored.
    using Store = std::function<QCoro::Task<void>(PasswordEntry entry)>;

    // Opens the form modally over `context` without blocking; the entry
    // when it was saved, nothing when it was cancelled or dismissed. With
    // `store` the form saves through it and stays while the save is on its
    // way: a failure shows in the form with everything typed, and the form
    // closes once the entry is stored.
    static QCoro::Task<std::optional<PasswordEntry>> show(QWidget *context, std::optional<PasswordEntry> existing,
                                                          std::shared_ptr<platform::Clipboard> clipboard,
                                                          const halvo_base::Clock *clock = nullptr,
                                                          Store store = {});

    const std::optional<PasswordEntry> &result() const { return m_result; }
    // "Add" / "Save": does nothing while the title is blank.
    void save();
    QCoro::Task<void> generate();

private:
    std::optional<PasswordEntry> m_existing;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    const halvo_base::Clock *m_clock;
    std::optional<PasswordEntry> m_result;
    Store m_store;
    halvo_pluggable_ui::DialogSave *m_saving = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    QToolButton *m_reveal = nullptr;
    QLineEdit *m_url = nullptr;
    QPlainTextEdit *m_notes = nullptr;
};

} // namespace halvo_pwd_manager
