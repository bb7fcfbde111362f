#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class ListTile;
class ToggleSwitch;
}

namespace halvo_ai_kavra_app {

class FontPrefsService;
class PinnedPluginsService;
class SettingsNotifier;

// The device's settings: voice mode and hands-free (stored at once), the
// operator key and, in the collapsible manual section, the voice-agent id
// and the two service keys (stored by "Save"). A stored key never comes
// back into a field: its field only says that one is stored and how long
// it is. Leads to the pinned plug-ins and the font settings.
class SettingsScreen final : public QWidget
{
    Q_OBJECT
public:
    // `fleetHost`: the fleet API's host name, named in the key's hint.
    SettingsScreen(SettingsNotifier &settings, PinnedPluginsService &pins, FontPrefsService &fonts, QString fleetHost,
                   QWidget *parent = nullptr);

    QLineEdit *apiKeyField() const { return m_apiKey; }
    QLineEdit *agentIdField() const { return m_agentId; }
    QLineEdit *claudeKeyField() const { return m_claudeKey; }
    QLineEdit *deepgramKeyField() const { return m_deepgramKey; }
    bool manualOpen() const { return m_manualOpen; }
    void setManualOpen(bool open);

    // What "Save" does; completes after the message (or the failure).
    QCoro::Task<void> save();

signals:
    void saved();

private:
    void follow();
    QLineEdit *keyField(const QString &objectName, const QString &label, QVBoxLayout *column);

    QPointer<SettingsNotifier> m_settings;
    PinnedPluginsService &m_pins;
    FontPrefsService &m_fonts;
    QString m_fleetHost;
    bool m_manualOpen = false;
    bool m_saving = false;

    QToolButton *m_conversation = nullptr;
    QToolButton *m_command = nullptr;
    QLabel *m_modeExplanation = nullptr;
    QLabel *m_modeNote = nullptr;
    halvo_pluggable_ui::ToggleSwitch *m_handsFree = nullptr;
    QLineEdit *m_apiKey = nullptr;
    QWidget *m_statusOk = nullptr;
    QWidget *m_statusWarn = nullptr;
    QPushButton *m_manualToggle = nullptr;
    QWidget *m_manual = nullptr;
    QLineEdit *m_agentId = nullptr;
    QLineEdit *m_claudeKey = nullptr;
    QLineEdit *m_deepgramKey = nullptr;
    QPushButton *m_save = nullptr;
};

// The hint of a key field: the given hint while no key is stored, else
// that one is stored and its length.
QString storedKeyHint(const std::optional<QString> &stored, const QString &hint);

} // namespace halvo_ai_kavra_app
