#pragma once

#include <QDialog>

#include <memory>

namespace platform {
class Clipboard;
}

namespace halvo_log_views {

// "Etwas ist schiefgelaufen": the message, the error code and the support
// details folded under "Details" until asked for, with "Alle Details
// kopieren" (copies the details and closes) and "Schliessen".
class ErrorDialog final : public QDialog
{
    Q_OBJECT
public:
    // Its texts speak the language of the page `over` (the screen that
    // failed), else of `parent`.
    ErrorDialog(const QString &message, const QString &code, const QString &details,
                std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent = nullptr,
                const QWidget *over = nullptr);

    const QString &details() const { return m_details; }

private:
    QString m_details;
    std::shared_ptr<platform::Clipboard> m_clipboard;
};

} // namespace halvo_log_views
