#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace halvo_pluggable_ui {

class WrappingText;

// How a connection test looks in its dialog.
struct ConnectionTestLook
{
    QString buttonName;      // the button's object name
    MaterialIcon buttonIcon;
    QString markName = {};   // the result icon's object name, if any
    QString successText;     // the text of a test that passed; a failed one says "Failed"
    QColor success;
    QColor failure;
    // A small progress ring beside the button while the test runs.
    bool spinner = false;
    // Called with the button whenever the test starts or ends.
    std::function<void(QPushButton *button, bool testing)> busy = {};
};

// The "Test Connection" row of a dialog that names a server: tests the
// address of its field (made whole first: a text that is no address fails
// at once, and the row says why) through the probe, one test at a time. While it runs the button
// says "Testing..." and is disabled; then an icon and a text under it
// (object name "testResult", a WrappingText: a refusal quoting a long host
// wraps, the dialog keeps its width and grows in height) say how it went. A
// probe that throws counts as failed.
class ConnectionTest final : public QObject
{
    Q_OBJECT
public:
    using Probe = std::function<QCoro::Task<bool>(QString address)>;

    // Adds to `row` the button with the ring beside it and, under them, the
    // icon and the text.
    ConnectionTest(ConnectionTestLook look, QLineEdit *address, Probe probe, QHBoxLayout *row, QWidget *parent);

    QCoro::Task<void> run();
    // The field's address made whole (halvo_base::normalizeTypedServiceAddress)
    // and written back into the field when it differs from what stands
    // there; when the text is no address, the row shows why as a failure and
    // there is none.
    std::optional<QString> takeAddress();
    QPushButton *button() const { return m_button; }
    std::optional<bool> result() const { return m_result; }
    bool isTesting() const { return m_testing; }

private:
    // The longest thing the row under the button says, which it keeps the room of.
    QString longestResult() const;
    void refresh();

    ConnectionTestLook m_look;
    QLineEdit *m_address = nullptr;
    Probe m_probe;
    QPushButton *m_button = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_mark = nullptr;
    WrappingText *m_text = nullptr;
    bool m_testing = false;
    std::optional<bool> m_result;
    // Why the last address taken was refused; empty otherwise.
    QString m_refusal;
};

} // namespace halvo_pluggable_ui
