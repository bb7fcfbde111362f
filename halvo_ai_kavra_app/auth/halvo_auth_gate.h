#pragma once

#include "halvo_ai_kavra_app/auth/auth_gate_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace halvo_pluggable_ui {
class ProgressRing;
}

namespace halvo_ai_kavra_app {

// Stands between the program and its root view: until a session exists it
// shows its own sign-in screens (a spinner while the stored session resumes,
// the password form, the unlock screen), then the signed-in user's view.
// That view is made by `makeChild` each time a session begins and ends with
// it: when the gate leaves the signed-in stage the view is closed (it gets a
// close event at once) and deleted once control is back in the event loop,
// as a logout may come from inside it. After every successful resume or
// sign-in the gate calls `onAuthenticated` with the session token; a logout
// brings the password form back.
class HalvoAuthGate final : public QWidget
{
    Q_OBJECT
public:
    using OnAuthenticated = std::function<void(const QString &token)>;
    using ChildFactory = std::function<QWidget *(QWidget *parent)>;

    HalvoAuthGate(ChildFactory makeChild, OnAuthenticated onAuthenticated, AuthGateServices services,
                  QWidget *parent = nullptr);

    // The signed-in user's view while there is one.
    QWidget *child() const { return m_child; }

    // Keeps the unsaved work of a view whose session ended without the
    // user's choice (before it goes); answers the words for the sign-in
    // page, empty when there was none.
    using WorkKeeper = std::function<QString(QWidget *child)>;
    void setWorkKeeper(WorkKeeper keep) { m_keepWork = std::move(keep); }
    ~HalvoAuthGate() override;

    GateStage stage() const { return m_controller->state().stage; }
    AuthGateController &controller() { return *m_controller; }
    const std::shared_ptr<HalvoAuthSession> &session() const { return m_session; }

    // The session's values at the moment of the call; empty while signed out.
    QString currentUserId() const;
    QString currentUserEmail() const;
    QString currentToken() const;

signals:
    // The signed-in user is another one now (or nobody).
    void userChanged();

private:
    QWidget *buildBootstrapPage();
    QWidget *buildFormPage();
    QWidget *buildBiometricPage();
    // The form and the unlock screen, made when first asked for.
    QWidget *formPage();
    QWidget *biometricPage();
    void submit();
    void render();
    void renderForm();
    void renderUnlock();
    void focusFormInput();
    QWidget *enterChild();
    void endChild();

    AuthGateController *m_controller = nullptr;
    std::shared_ptr<HalvoAuthSession> m_session;
    OnAuthenticated m_onAuthenticated;
    GateStage m_shownStage = GateStage::bootstrapping;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_bootstrapPage = nullptr;
    QWidget *m_formPage = nullptr;
    QWidget *m_biometricPage = nullptr;
    ChildFactory m_makeChild;
    QPointer<QWidget> m_child;
    WorkKeeper m_keepWork;
    QString m_keptNote;
    QLabel *m_keptWork = nullptr;
    // What the key store remembered, for the form whenever it is made.
    QString m_restoredEmail;

    QLineEdit *m_email = nullptr;
    QLabel *m_emailError = nullptr;
    QLineEdit *m_password = nullptr;
    QAction *m_passwordToggle = nullptr;
    QLabel *m_passwordError = nullptr;
    QCheckBox *m_rememberEmail = nullptr;
    QCheckBox *m_useBiometric = nullptr;
    QLabel *m_formError = nullptr;
    QPushButton *m_submit = nullptr;
    halvo_pluggable_ui::ProgressRing *m_submitRing = nullptr;

    QLabel *m_unlockEmail = nullptr;
    QLabel *m_unlockSymbol = nullptr;
    QLabel *m_biometricError = nullptr;
    QPushButton *m_unlock = nullptr;
    halvo_pluggable_ui::ProgressRing *m_unlockRing = nullptr;
    QPushButton *m_usePassword = nullptr;
};

} // namespace halvo_ai_kavra_app
