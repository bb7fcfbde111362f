/*
 * Logs a user in with an emailed code: the first step sends the address to OtpAuth, the second has
 * the typed code checked. The dialog keeps no step of its own; redraw() works out what is visible,
 * the texts and the focus from the OtpAuth state. Both requests therefore run alike: start the
 * task, redraw to show it running, wait for it, and redraw for its outcome. A confirmed code
 * accepts the dialog and then emits authenticated(), while reject() resets the OtpAuth object
 * before closing.
 */
#include "halvo_feedback/views/feedback_login_dialog.h"

#include "halvo_feedback/state/otp_auth.h"
#include "halvo_feedback/views/feedback_style.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace halvo_feedback {

namespace {

// Both steps and the error text share this width, so that going from one step to the other does
// not change how wide the dialog is.
constexpr int kLoginContentWidth = 360;

QProgressBar *thinProgress(const QString &name, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(name);
    // Equal limits make Qt show a busy indicator without a percentage, as the length of a request
    // is not known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    // It shows while a request runs: what stands below it stays in place.
    QSizePolicy policy = bar->sizePolicy();
    // sizePolicy() returns a copy, so the change takes effect only when it is set back on the bar.
    policy.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(policy);
    return bar;
}

// An outlined input with its label above it.
QLineEdit *labelledInput(const QString &label, const QString &name, QVBoxLayout *column, QWidget *parent)
{
    auto *caption = new QLabel(label, parent);
    QFont font = caption->font();
    // Relative to the inherited font: 10 points become 9.
    font.setPointSizeF(font.pointSizeF() * 0.9);
    caption->setFont(font);
    column->addWidget(caption);
    auto *input = new QLineEdit(parent);
    input->setObjectName(name);
    input->setAccessibleName(label);
    input->setMinimumHeight(36);
    caption->setBuddy(input);
    column->addWidget(input);
    return input;
}

QLabel *wrappedText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // The labels made here also show text that is set at run time, such as the address and error
    // messages; as plain text any markup in it appears as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

FeedbackLoginDialog::FeedbackLoginDialog(OtpAuth &auth, QWidget *parent)
    : QDialog(parent)
    , m_auth(&auth)
{
    setObjectName(u"feedbackLoginDialog"_qs);
    setWindowTitle(u"Feedback Login"_qs);
    setModal(true);
    // Its words are English over whichever page it opens.
    halvo_pluggable_ui::setPageLanguage(this, halvo_pluggable_ui::PageLanguage::english);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(makeDialogTitle(u"Feedback Login"_qs, this));

    // Both steps are built once and stay in the layout; redraw() shows one of them, so typed text
    // survives the change of step.
    m_emailStep = new QWidget(this);
    m_emailStep->setFixedWidth(kLoginContentWidth);
    auto *emailColumn = new QVBoxLayout(m_emailStep);
    emailColumn->setContentsMargins(0, 0, 0, 0);
    emailColumn->setSpacing(6);
    emailColumn->addWidget(wrappedText(u"Enter your email to receive a verification code."_qs, m_emailStep));
    emailColumn->addSpacing(6);
    m_email = labelledInput(u"Email"_qs, u"feedbackEmailInput"_qs, emailColumn, m_emailStep);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    connect(m_email, &QLineEdit::returnPressed, this, &FeedbackLoginDialog::sendCode);
    m_emailProgress = thinProgress(u"feedbackEmailProgress"_qs, m_emailStep);
    emailColumn->addWidget(m_emailProgress);
    column->addWidget(m_emailStep);

    m_codeStep = new QWidget(this);
    m_codeStep->setFixedWidth(kLoginContentWidth);
    auto *codeColumn = new QVBoxLayout(m_codeStep);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(6);
    m_codeSentTo = wrappedText(QString(), m_codeStep);
    m_codeSentTo->setObjectName(u"feedbackCodeSentTo"_qs);
    codeColumn->addWidget(m_codeSentTo);
    codeColumn->addSpacing(6);
    m_code = labelledInput(u"6-digit code"_qs, u"feedbackCodeInput"_qs, codeColumn, m_codeStep);
    // Has to agree with the "/6" of the counter below.
    m_code->setMaxLength(6);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    // The input stays visible while a code is being checked, so Return can come again then; the
    // state test lets it start a check only when none is running.
    connect(m_code, &QLineEdit::returnPressed, this, [this] {
        if (m_auth && m_auth->state() == OtpAuthState::codeSent)
            verify();
    });
    m_codeCounter = new QLabel(u"0/6"_qs, m_codeStep);
    m_codeCounter->setObjectName(u"feedbackCodeCounter"_qs);
    m_codeCounter->setAlignment(Qt::AlignRight);
    // Follows each change of the text, whether typed or set by code: "123" shows as 3/6.
    connect(m_code, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_codeCounter->setText(u"%1/6"_qs.arg(text.size())); });
    codeColumn->addWidget(m_codeCounter);
    m_codeProgress = thinProgress(u"feedbackCodeProgress"_qs, m_codeStep);
    codeColumn->addWidget(m_codeProgress);
    column->addWidget(m_codeStep);

    m_error = wrappedText(QString(), this);
    m_error->setObjectName(u"feedbackLoginError"_qs);
    m_error->setFixedWidth(kLoginContentWidth);
    m_error->setStyleSheet(u"color: %1;"_qs.arg(kFeedbackErrorRed.name()));
    // A refusal of the address or the code takes two lines at that width.
    halvo_pluggable_ui::keepMessageRoom(m_error, 2);
    column->addWidget(m_error);
    // It speaks of what was typed: it goes as the user edits it.
    for (QLineEdit *typed : {m_email, m_code})
        halvo_pluggable_ui::dropMessageWhenEdited(typed, m_error, [error = m_error] { error->hide(); });

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(u"Cancel"_qs, QDialogButtonBox::ActionRole);
    cancel->setObjectName(u"feedbackLoginCancel"_qs);
    // Return in an input reaches the dialog as well, which would press an auto-default button,
    // "Cancel" among them. With it off on all three, Return does only what the inputs'
    // returnPressed connections say.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &FeedbackLoginDialog::reject);
    m_verify = buttons->addButton(u"Verify"_qs, QDialogButtonBox::ActionRole);
    m_verify->setObjectName(u"feedbackVerify"_qs);
    m_verify->setAutoDefault(false);
    connect(m_verify, &QPushButton::clicked, this, &FeedbackLoginDialog::verify);
    m_sendCode = buttons->addButton(u"Send Code"_qs, QDialogButtonBox::ActionRole);
    m_sendCode->setObjectName(u"feedbackSendCode"_qs);
    m_sendCode->setAutoDefault(false);
    connect(m_sendCode, &QPushButton::clicked, this, &FeedbackLoginDialog::sendCode);
    column->addWidget(buttons);
    // Last, because it touches widgets from every part above. It also hides what does not belong
    // to the current state, since up to here both steps and all buttons would show.
    redraw();
}

void FeedbackLoginDialog::redraw()
{
    // Without an OtpAuth object the dialog looks as it does when idle: the email step with no
    // error.
    const OtpAuthState state = m_auth ? m_auth->state() : OtpAuthState::idle;
    // The code step stays up while the code is being checked, so the user still sees what was
    // typed and where it was sent.
    const bool codeStep = state == OtpAuthState::codeSent || state == OtpAuthState::verifyingCode;
    m_emailStep->setVisible(!codeStep);
    m_codeStep->setVisible(codeStep);
    m_emailProgress->setVisible(state == OtpAuthState::requestingCode);
    m_codeProgress->setVisible(state == OtpAuthState::verifyingCode);
    if (m_auth)
        m_codeSentTo->setText(u"Code sent to "_qs + m_auth->email().value_or(QString()));
    const std::optional<QString> error = m_auth ? m_auth->error() : std::nullopt;
    // An absent error empties the label and hides it, so a message from an earlier attempt goes
    // with the next redraw.
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_verify->setVisible(state == OtpAuthState::codeSent);
    // While a code is being requested neither "Send Code" nor "Verify" shows, which leaves
    // "Cancel" as the only button.
    m_sendCode->setVisible(state != OtpAuthState::requestingCode && state != OtpAuthState::codeSent
                           && state != OtpAuthState::verifyingCode);
    (codeStep ? m_code : m_email)->setFocus();
    // The steps differ in height, so the dialog is fitted again to the one now visible.
    adjustSize();
}

void FeedbackLoginDialog::sendCode()
{
    const QString email = m_email->text().trimmed();
    // An address of nothing but spaces counts as empty, and no request is made.
    if (email.isEmpty() || !m_auth)
        return;
    runSendCode(email);
}

QCoro::Task<void> FeedbackLoginDialog::runSendCode(QString email)
{
    // The user may close the dialog during the request and it may be deleted; the pointer is
    // checked before the second redraw.
    QPointer self(this);
    QPointer auth = m_auth;
    // The task is started here but awaited only after a redraw, so that the state it enters on
    // starting is on screen while it runs. Awaiting it at once would show nothing until the answer
    // came.
    auto task = auth->requestCode(std::move(email));
    redraw();
    co_await std::move(task);
    if (self)
        redraw();
}

void FeedbackLoginDialog::verify()
{
    if (!m_auth)
        return;
    runVerify(m_code->text().trimmed());
}

QCoro::Task<void> FeedbackLoginDialog::runVerify(QString code)
{
    QPointer self(this);
    // Watched separately from the dialog, because either one can go while the check runs; the
    // outcome is read only if both are still there.
    QPointer auth = m_auth;
    auto task = auth->verifyCode(std::move(code));
    redraw();
    co_await std::move(task);
    if (!self)
        co_return;
    // A refused code ends here: the redraw shows the new state and its error, and the dialog stays
    // open for another try.
    redraw();
    if (auth && auth->isAuthenticated()) {
        // Closed before the signal, so that whatever the handlers open does not appear under a
        // modal login dialog.
        QDialog::accept();
        emit authenticated();
    }
}

void FeedbackLoginDialog::reject()
{
    // OtpAuth is not owned by the dialog and can live on after it, so an unfinished login is
    // cleared here before the dialog closes.
    if (m_auth)
        m_auth->reset();
    QDialog::reject();
}

} // namespace halvo_feedback
