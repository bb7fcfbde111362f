#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace platform {
class ClipboardClearService;
}

namespace halvo_pwd_manager {

// A stored password in one row: bullets (one per character, at most 20)
// or the password itself, a show/hide button and a copy button. Copies go
// through the clearing service, which clears the clipboard 30 s after the
// last copy even when this field has gone.
class PasswordField : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxBullets = 20;

    PasswordField(std::optional<QString> password, std::shared_ptr<platform::ClipboardClearService> clipboard,
                  QWidget *parent = nullptr);

    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    // What the text shows now.
    QString displayedText() const;
    void copy();

private:
    void refresh();

    std::optional<QString> m_password;
    std::shared_ptr<platform::ClipboardClearService> m_clipboard;
    bool m_shown = false;
    QLabel *m_text = nullptr;
    QToolButton *m_toggle = nullptr;
    QToolButton *m_copy = nullptr;
};

} // namespace halvo_pwd_manager
