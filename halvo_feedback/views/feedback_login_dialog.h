#pragma once

#include <QDialog>
#include <QPointer>
#include <qcoro/qcorotask.h>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace halvo_feedback {

class OtpAuth;

// "Feedback Login": the e-mail step, then the code step, over the sign-in
// state. It is redrawn before and after each request, not on every change
// of the state.
class FeedbackLoginDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit FeedbackLoginDialog(OtpAuth &auth, QWidget *parent = nullptr);

    QLineEdit *emailInput() const { return m_email; }
    QLineEdit *codeInput() const { return m_code; }

    void sendCode();
    void verify();

signals:
    // The code was verified; the dialog has closed.
    void authenticated();

public slots:
    // Escape, the window's close button and "Cancel": the sign-in is reset.
    void reject() override;

private:
    QCoro::Task<void> runSendCode(QString email);
    QCoro::Task<void> runVerify(QString code);
    void redraw();

    QPointer<OtpAuth> m_auth;
    QWidget *m_emailStep = nullptr;
    QWidget *m_codeStep = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_code = nullptr;
    QLabel *m_codeSentTo = nullptr;
    QLabel *m_codeCounter = nullptr;
    QProgressBar *m_emailProgress = nullptr;
    QProgressBar *m_codeProgress = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_verify = nullptr;
    QPushButton *m_sendCode = nullptr;
};

} // namespace halvo_feedback
