#pragma once

#include "halvo_ai_kavra_app/notifications/app_update_notifier.h"

#include <QPointer>
#include <QToolButton>

#include <functional>
#include <memory>

class QDialog;
class QMenu;

namespace platform {
class UrlOpener;
}

namespace halvo_ai_kavra_app {

class ActivationPendingCount;

// What the quick-action entries do, one action per menu value.
struct QuickActions
{
    std::function<void()> activation; // "activation"
    std::function<void()> vault;      // "vault"
    std::function<void()> grants;     // "grants"
    std::function<void()> note;       // "note"
    std::function<void()> pwdQuery;   // "pwd-query"
    std::function<void()> pwdAdd;     // "pwd-add"
};

// The "Quick Actions" button of the header: a menu of the operator's
// frequent approvals and shortcuts, with a badge for the pending agent
// activations (kept polled while the button exists).
class HeaderQuickActionsButton final : public QToolButton
{
    Q_OBJECT
public:
    HeaderQuickActionsButton(QuickActions actions, ActivationPendingCount *count, QWidget *parent = nullptr);
    ~HeaderQuickActionsButton() override;

    // The pending count shown now (0 when unknown).
    int count() const;
    // Whether the count could not be read: the badge shows "!" then.
    bool countFailed() const;
    // The menu as it looks now; built anew each time it opens.
    QMenu *buildMenu();
    // Runs the action of a menu value; an unknown value does nothing.
    Q_INVOKABLE void choose(const QString &value);
    // The activation entry's second line for a count, or for a count that
    // could not be read.
    static QString activationSubtitle(int count, bool failed = false);

private:
    void openMenu();
    const std::function<void()> *actionFor(const QString &value) const;

    QuickActions m_actions;
    // The tooltip and badge after the count changed or failed.
    void showCountState();

    QPointer<ActivationPendingCount> m_count;
    std::shared_ptr<void> m_watch;
};

// The account button of the header: opens the account screen, or, while an
// update is published, signals it (error colour, a dot) and opens the update
// dialog first.
class HeaderAccountButton final : public QToolButton
{
    Q_OBJECT
public:
    HeaderAccountButton(AppUpdateNotifier *updates, std::function<void()> openAccount,
                        std::shared_ptr<platform::UrlOpener> urlOpener, QWidget *parent = nullptr);

    bool showsUpdate() const;
    // The dialog that a press opens while an update is available.
    QDialog *openUpdateDialog();
    // The dialog's text: the commit and build time when known, then the host
    // of the install site.
    static QString updateText(const AppUpdateInfo &info, const QString &installSiteUrl);

private:
    void follow();
    void pressed();

    QPointer<AppUpdateNotifier> m_updates;
    std::function<void()> m_openAccount;
    std::shared_ptr<platform::UrlOpener> m_urlOpener;
    QWidget *m_mark = nullptr;
};

} // namespace halvo_ai_kavra_app
