#pragma once

#include "halvo_base/time/clock.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QRadioButton;

namespace halvo_log {
struct CaughtError;
}

namespace platform {
class Clipboard;
}

namespace halvo_ai_kavra_app {

class SettingsNotifier;

// "Halvo AI Kavra · Account · <build>"; a click or a long press copies the
// build id, and "✓ Build-Hash kopiert" stands in its place until 1500 ms
// after the last copy. The time is read from `clock`; the timer only looks
// again when the time should be up.
class BuildVersionFooter final : public QLabel
{
    Q_OBJECT
public:
    static constexpr qint64 kCopiedMs = 1500;

    BuildVersionFooter(QString buildVersion, std::shared_ptr<platform::Clipboard> clipboard,
                       const halvo_base::Clock &clock, QWidget *parent = nullptr);

    void copy();
    bool showsCopied() const { return m_copied; }
    // Looks at the clock again (the timer calls this).
    void refresh();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void display(bool copied);

    QString m_version;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    const halvo_base::Clock &m_clock;
    QDateTime m_copiedUntil;
    bool m_copied = false;
    QTimer m_timer;
};

// What the account screen works with.
struct AccountServices
{
    // The signed-in user's e-mail and id, read when the screen is built.
    QString email;
    QString userId;
    QPointer<SettingsNotifier> settings;
    // Ends the session (the sign-in gate's logout); fails when it cannot.
    std::function<QCoro::Task<void>()> logout;
    // Pushes a route; by default on the router of the shell that holds the
    // screen.
    std::function<void(const QString &route)> openRoute;
    // After a successful logout; by default the shell goes back to its
    // first page.
    std::function<void()> closeAfterLogout;
    std::shared_ptr<platform::Clipboard> clipboard;
    QString buildVersion;
    const halvo_base::Clock *clock = nullptr; // the system clock when none
};

// "Mein Account": who is signed in, the vault and settings screens, the
// transcription engine, logout and the build id.
// "Logout fehlgeschlagen" over `window`: the words of the sign-out's
// failure, its detail for support, and "Schliessen"; it comes up after the
// sign-out's wait, not at a click of the user's.
QDialog *openLogoutFailedDialog(QWidget *window, const halvo_log::CaughtError &failure);

class AccountScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit AccountScreen(AccountServices services, QWidget *parent = nullptr);

    BuildVersionFooter *footer() const { return m_footer; }
    QRadioButton *engineButton(int index) const;

    // Asks "Logout?" and signs out on yes; completes when done.
    QCoro::Task<void> signOut();
    // The dialog "Logout?" while it is open.
    QDialog *confirmDialog() const { return m_confirm; }

private:
    void followEngine();

    AccountServices m_services;
    BuildVersionFooter *m_footer = nullptr;
    QList<QRadioButton *> m_engines;
    QPointer<QDialog> m_confirm;
    bool m_signingOut = false;
};

} // namespace halvo_ai_kavra_app
