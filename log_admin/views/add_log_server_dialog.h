#pragma once

#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace halvo_pluggable_ui {
class ConnectionTest;
class DialogSave;
}

namespace log_admin {

// What the server dialog closes with.
struct LogServerInput
{
    QString apiKey;
    QString name;
    QString url;
};

// Adds a log server (no initial name) or edits one: name, URL (normalised
// on test and save) and key, hidden until the eye button shows it. "Test
// Connection" asks the address's health; save goes on only with a name, a
// valid URL and a key, and sends them while the dialog stays: stored, it
// closes; a failure shows in it with everything typed, the key included.
class AddLogServerDialog final : public QDialog
{
    Q_OBJECT
public:
    struct Initial
    {
        std::optional<QString> name;
        std::optional<QString> url;
        std::optional<QString> apiKey;
    };

    // `defaultUrl`: the installation's central log address, the URL hint
    // and the URL of a new server.
    AddLogServerDialog(QString defaultUrl, Initial initial = {}, QWidget *parent = nullptr);

    // Stores what was typed; throws what failed.
    using Save = std::function<QCoro::Task<void>(LogServerInput)>;
    // A failed save shows as "<failedText><its words>".
    void setSave(Save save, const QString &failedText);

    bool isEditMode() const { return m_editMode; }
    bool isSaving() const;
    // Set when the dialog was saved.
    const std::optional<LogServerInput> &input() const { return m_input; }
    // The last test's answer; nothing before a test.
    std::optional<bool> testResult() const;
    bool isTesting() const;

    // The test and the save as their buttons run them.
    QCoro::Task<void> testConnection();
    void save();

private:
    void toggleObscured();

    bool m_editMode = false;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_url = nullptr;
    QLineEdit *m_key = nullptr;
    QToolButton *m_eye = nullptr;
    halvo_pluggable_ui::ConnectionTest *m_test = nullptr;
    bool m_obscured = true;
    std::optional<LogServerInput> m_input;
    QLabel *m_failure = nullptr;
    halvo_pluggable_ui::DialogSave *m_save = nullptr;
    Save m_sends;
};

} // namespace log_admin
