/*
 * Draws the sign-in gate as a stack of pages and keeps them in step with the controller's state.
 * The controller's changed signal leads to render, which picks the page for the current stage,
 * refreshes the form and unlock widgets, and ends the user's view outside the signed-in stage.
 * Input travels the other way: buttons, checkboxes and submit call the controller, whose next
 * change is drawn by render again. The form and unlock pages are built on first use, so their
 * widget pointers are null until then and shared code checks for the page first.
 */
#include "halvo_ai_kavra_app/auth/halvo_auth_gate.h"

#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"
#include "halvo_ai_kavra_app/preferences/app_info.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/theme.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::ColorScheme;
using halvo_pluggable_ui::cssColor;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::ProgressRing;

namespace {

// The sign-in screens keep their own light look, whatever the desktop's.
const ColorScheme &gateScheme()
{
    return halvo_pluggable_ui::lightColorScheme();
}

// In pixels. With the 24 px margins on both sides the page needs 440 + 48 = 488 px; a narrower
// window scrolls sideways rather than squeezing the card.
constexpr int kCardWidth = 440;

// The symbol is ordinary label text drawn in the icon font, so a later setText can swap it, as
// renderUnlock does. Its colour comes from the palette's WindowText role, which QLabel uses for
// its text.
QLabel *symbolLabel(MaterialIcon icon, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(halvo_pluggable_ui::materialIconText(icon), parent);
    label->setFont(halvo_pluggable_ui::materialIconFont(size));
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAccessibleName(QString());
    return label;
}

// Plain text is forced because QLabel otherwise guesses the format and would render a string that
// looks like HTML as rich text. Labels filled later, such as error texts and the remembered
// e-mail, rely on this.
QLabel *textLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Labels paint with WindowText and input widgets with Text, so setting both lets the helper serve
// either kind.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// An error text under an input or the form, hidden while there is none. It
// keeps the room of `lines` lines meanwhile, so that the card, centred on
// its page, moves nothing under the pointer as it shows.
QLabel *errorLabel(const QString &objectName, QWidget *parent, int lines = 1)
{
    auto *label = textLabel({}, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    setTextColor(label, gateScheme().error);
    halvo_pluggable_ui::keepMessageRoom(label, lines);
    label->setVisible(false);
    return label;
}

// No value and an empty string both hide the label. That is why the kept-work note, a plain
// QString, can be passed here too: an empty note simply shows nothing.
void showError(QLabel *label, const std::optional<QString> &text)
{
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value() && !text->isEmpty());
}

// A page of the gate's own frame: light palette, en-US.
QWidget *framePage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setPalette(halvo_pluggable_ui::paletteFor(gateScheme()));
    halvo_pluggable_ui::keepOwnLook(page);
    // A child widget normally leaves its background to its parent; filling it here paints the
    // light palette's background over whatever the surrounding window uses.
    page->setAutoFillBackground(true);
    page->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    return page;
}

// A card in the middle of a scrollable page.
// Keeps the room over a card as the page's height gives it (the card
// centred as it stands when the page is laid out at a new size), not as the
// card's own height changes: a message that grows the card grows it
// downwards and moves nothing over the message.
class CardTop final : public QObject
{
public:
    // Parented to the scroll area, which therefore deletes it; the other pointers are borrowed
    // from the same page. The filter sits on the viewport because its height, not the content's,
    // is the room the card is centred in.
    CardTop(QScrollArea *scroll, QWidget *card, QSpacerItem *over, QGridLayout *grid)
        : QObject(scroll)
        , m_scroll(scroll)
        , m_card(card)
        , m_over(over)
        , m_grid(grid)
    {
        scroll->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Show is handled as well as Resize because the card's size hint may have changed while
        // the page was hidden, for instance through a note added to the form.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            const QMargins margins = m_grid->contentsMargins();
            // Half of the room left over goes above the card. With a viewport of 900, a card of
            // 500 and margins of 24 + 24, spare is 352 and the spacer gets 176; the card then
            // starts at 200 and has 200 below it. In a viewport of 400 spare is -148, so the
            // spacer is 0 and the page scrolls.
            const int spare = m_scroll->viewport()->height() - m_card->sizeHint().height() - margins.top()
                              - margins.bottom();
            const int over = std::max(0, spare / 2);
            if (over != m_over->sizeHint().height()) {
                // Qt does not notice a changed spacer by itself, so the layout has to be
                // invalidated afterwards or the card would stay where it was.
                m_over->changeSize(0, over, QSizePolicy::Minimum, QSizePolicy::Fixed);
                m_grid->invalidate();
            }
        }
        // The filter just watches; returning false lets the viewport handle the event as usual.
        return false;
    }

private:
    QScrollArea *m_scroll;
    QWidget *m_card;
    QSpacerItem *m_over;
    QGridLayout *m_grid;
};

// Fills the page with a scroll area and returns the empty card inside it for the caller to lay
// out. The grid has three rows (spacer, card, stretch) and three columns, where the outer two
// share the spare width equally and so centre the card sideways.
QFrame *centredCard(QWidget *page, const QString &objectName)
{
    auto *scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);

    auto *card = new QFrame(content);
    card->setObjectName(objectName);
    card->setFixedWidth(kCardWidth);
    // The rule names the card's own id because QLabel derives from QFrame: a bare QFrame selector
    // would draw the border and background around the labels inside the card too.
    card->setStyleSheet(u"QFrame#%1 { background-color: %2; border: 1px solid %3; border-radius: 16px; }"_qs.arg(
        objectName, cssColor(gateScheme().surfaceContainerLow), cssColor(gateScheme().outlineVariant)));

    auto *centre = new QGridLayout(content);
    centre->setContentsMargins(24, 24, 24, 24);
    centre->setVerticalSpacing(0);
    auto *over = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    centre->addItem(over, 0, 1);
    centre->addWidget(card, 1, 1);
    // The last row takes the remaining height. When the card grows, the extra comes out of this
    // row while the fixed spacer above stays as it is.
    centre->setRowStretch(2, 1);
    new CardTop(scroll, card, over, centre);
    centre->setColumnStretch(0, 1);
    centre->setColumnStretch(2, 1);

    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    return card;
}

// The card's column, headed by the app symbol and the title.
QVBoxLayout *headedCardLayout(QFrame *card, int spacing)
{
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(spacing);
    layout->addWidget(symbolLabel(MaterialIcon("smart_toy"), 48, gateScheme().primary, card));
    auto *title = textLabel(AppInfo::title(), card);
    title->setObjectName(u"authTitle"_qs);
    QFont font = title->font();
    font.setPixelSize(24);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    return layout;
}

// The rules match by object name, so the name must be the one set on the button. The radius of 22
// is half the submit button's 44 px, which gives fully round ends; on a 48 px button a straight
// edge of 4 px remains. The disabled look is the surface's text colour at 12 % for the fill and 38
// % for the text.
QString filledButtonStyle(const QString &objectName)
{
    QColor disabledBackground = gateScheme().onSurface;
    disabledBackground.setAlphaF(0.12f);
    QColor disabledText = gateScheme().onSurface;
    disabledText.setAlphaF(0.38f);
    return u"QPushButton#%1 { background-color: %2; color: %3; border: none; border-radius: 22px;"
           " font-weight: 600; padding: 0 24px; }"
           " QPushButton#%1:hover { background-color: %4; }"
           " QPushButton#%1:disabled { background-color: %5; color: %6; }"_qs.arg(
               objectName, cssColor(gateScheme().primary), cssColor(gateScheme().onPrimary),
               cssColor(gateScheme().primary.lighter(112)), cssColor(disabledBackground), cssColor(disabledText));
}

QPushButton *filledButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setMinimumHeight(48);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(filledButtonStyle(objectName));
    return button;
}

// A small spinner drawn over a button while its work runs.
ProgressRing *attachRing(QPushButton *button, Qt::Alignment alignment)
{
    auto *ring = new ProgressRing(20, 2.5, button);
    // Derived from the button's name, so the button must be named before this call; filledButton
    // does so.
    ring->setObjectName(button->objectName() + u"Progress"_qs);
    // The ring shows while its button is disabled, so it is coloured to suit the grey disabled
    // fill rather than the primary colour.
    QColor color = gateScheme().onSurface;
    color.setAlphaF(0.6f);
    ring->setColor(color);
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->addWidget(ring, 0, alignment | Qt::AlignVCenter);
    // The stretch takes the rest of the row so that a left-aligned ring stays at the left edge
    // beside the button's text; a centred ring needs none.
    if (alignment & Qt::AlignLeft)
        layout->addStretch(1);
    ring->setVisible(false);
    return ring;
}

// The buddy link ties the caption to its input for accessibility tools, so the input has to exist
// before its label is made.
QLabel *inputLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = textLabel(text, parent);
    label->setBuddy(buddy);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

} // namespace

// The session pointer is copied in the initialiser list, before the body moves the services into
// the controller. The gate and the controller then work on the same session object.
HalvoAuthGate::HalvoAuthGate(ChildFactory makeChild, OnAuthenticated onAuthenticated, AuthGateServices services,
                             QWidget *parent)
    : QWidget(parent)
    , m_session(services.session)
    , m_onAuthenticated(std::move(onAuthenticated))
    , m_makeChild(std::move(makeChild))
{
    setObjectName(u"halvoAuthGate"_qs);
    m_controller = new AuthGateController(std::move(services), this);

    m_stack = new QStackedWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    // The spinner shows while the stored session is read; the form and the
    // unlock screen are made when first shown (most starts need one of them).
    m_bootstrapPage = buildBootstrapPage();
    // The first page added to a stack becomes its current one, so the spinner is in place before
    // render runs.
    m_stack->addWidget(m_bootstrapPage);

    connect(m_controller, &AuthGateController::changed, this, &HalvoAuthGate::render);
    // The e-mail may arrive before the form exists. It is stored for formPage to fill in, and put
    // into the input directly when the form is already there.
    connect(m_controller, &AuthGateController::emailRestored, this, [this](const QString &email) {
        m_restoredEmail = email;
        if (m_email)
            m_email->setText(email);
    });
    connect(m_controller, &AuthGateController::loggedOutExternally, this, [this] {
        if (!m_formPage)
            return;
        m_password->clear();
        showError(m_emailError, std::nullopt);
        showError(m_passwordError, std::nullopt);
    });
    connect(m_controller, &AuthGateController::authenticated, this, [this](const QString &token) {
        // What the form held has been used: the password goes, and neither
        // field counts as typed work that closing the window would drop.
        if (m_formPage) {
            // Setting the text, unlike clearing it, also resets the input's modified flag and its
            // undo history. The e-mail stays in its field and just has the flag reset.
            m_password->setText(QString());
            m_email->setModified(false);
        }
        if (m_onAuthenticated)
            m_onAuthenticated(token);
    });
    if (m_session)
        connect(m_session.get(), &HalvoAuthSession::userChanged, this, &HalvoAuthGate::userChanged);

    // Draw the initial state first and start last: all signals are connected by now, so nothing
    // the controller emits during start is missed.
    render();
    m_controller->start();
}

HalvoAuthGate::~HalvoAuthGate()
{
    // The user's view goes before the gate's own pages and controller.
    delete m_child;
}

QWidget *HalvoAuthGate::enterChild()
{
    // render calls this on each change while signed in, so an existing view is returned as it is
    // and the factory runs once per session. As m_child is a QPointer, a view deleted elsewhere
    // reads as null here.
    if (!m_child) {
        // The work kept is back with its user, or waits in their files.
        m_keptNote.clear();
        if (m_keptWork)
            showError(m_keptWork, m_keptNote);
        m_child = m_makeChild ? m_makeChild(m_stack) : nullptr;
        // Without a factory, or when it returns null, an empty widget stands in, so that render
        // has a page to switch to.
        if (!m_child)
            m_child = new QWidget(m_stack);
        m_stack->addWidget(m_child);
    }
    return m_child;
}

void HalvoAuthGate::endChild()
{
    if (!m_child)
        return;
    QWidget *child = m_child;
    // Cleared before the keeper and close run foreign code: if either leads back into endChild, it
    // finds no view and returns instead of ending the same one twice.
    m_child = nullptr;
    // Nobody was asked: what the user had not saved is kept for them.
    if (m_keepWork && m_session && m_session->endingUnasked()) {
        // The keeper needs the view intact, so it runs before the view is closed. The label is
        // updated here because render has already called renderForm with the older note; if the
        // form is not built yet, the note waits in m_keptNote until it is.
        m_keptNote = m_keepWork(child);
        if (m_keptWork)
            showError(m_keptWork, m_keptNote);
    }
    m_stack->removeWidget(child);
    child->close();
    child->deleteLater();
}

// This getter and the two after it read the session afresh on each call and also answer an empty
// string when the gate was given no session.
QString HalvoAuthGate::currentUserId() const
{
    return m_session ? m_session->currentUserId() : QString();
}

QString HalvoAuthGate::currentUserEmail() const
{
    return m_session ? m_session->currentUserEmail() : QString();
}

QString HalvoAuthGate::currentToken() const
{
    return m_session ? m_session->currentToken() : QString();
}

QWidget *HalvoAuthGate::buildBootstrapPage()
{
    QWidget *page = framePage(this);
    auto *layout = new QVBoxLayout(page);
    auto *ring = new ProgressRing(40, 4.0, page);
    ring->setObjectName(u"authBootstrapProgress"_qs);
    ring->setColor(gateScheme().primary);
    layout->addWidget(ring, 0, Qt::AlignCenter);
    return page;
}

QWidget *HalvoAuthGate::buildFormPage()
{
    QWidget *page = framePage(this);
    QFrame *card = centredCard(page, u"authFormCard"_qs);
    QVBoxLayout *layout = headedCardLayout(card, 6);

    auto *version = textLabel(AppInfo::buildVersion(), card);
    version->setObjectName(u"authBuildVersion"_qs);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    version->setFont(mono);
    version->setAlignment(Qt::AlignCenter);
    setTextColor(version, gateScheme().onSurfaceVariant);
    layout->addWidget(version);
    layout->addSpacing(20);

    // After a session that ended unasked: what of the user's work was kept
    // for their next sign-in, and what was not.
    m_keptWork = textLabel({}, card);
    m_keptWork->setObjectName(u"authKeptWork"_qs);
    m_keptWork->setWordWrap(true);
    m_keptWork->setVisible(false);
    layout->addWidget(m_keptWork);

    m_email = new QLineEdit(card);
    m_email->setObjectName(u"authEmail"_qs);
    m_email->setAccessibleName(u"Email"_qs);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_email->setMinimumHeight(40);
    layout->addWidget(inputLabel(u"Email"_qs, m_email, card));
    layout->addWidget(m_email);
    m_emailError = errorLabel(u"authEmailError"_qs, card);
    layout->addWidget(m_emailError);
    layout->addSpacing(8);

    m_password = new QLineEdit(card);
    m_password->setObjectName(u"authPassword"_qs);
    m_password->setAccessibleName(u"Passwort"_qs);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_password->setMinimumHeight(40);
    m_passwordToggle = m_password->addAction(
        halvo_pluggable_ui::materialQIconInFixedInk(MaterialIcon("visibility"), gateScheme().onSurfaceVariant),
        QLineEdit::TrailingPosition);
    m_passwordToggle->setObjectName(u"authPasswordToggle"_qs);
    m_passwordToggle->setToolTip(u"Passwort anzeigen"_qs);
    connect(m_passwordToggle, &QAction::triggered, this, [this] {
        // Holds the mode before the click. On the first click it is true, so the text becomes
        // readable, the icon turns to visibility_off and the tooltip offers to hide it again; the
        // next click reverses all three.
        const bool hidden = m_password->echoMode() == QLineEdit::Password;
        m_password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        m_passwordToggle->setIcon(halvo_pluggable_ui::materialQIconInFixedInk(
            hidden ? MaterialIcon("visibility_off") : MaterialIcon("visibility"), gateScheme().onSurfaceVariant));
        m_passwordToggle->setToolTip(hidden ? u"Passwort verbergen"_qs : u"Passwort anzeigen"_qs);
    });
    layout->addWidget(inputLabel(u"Passwort"_qs, m_password, card));
    layout->addWidget(m_password);
    m_passwordError = errorLabel(u"authPasswordError"_qs, card);
    layout->addWidget(m_passwordError);
    layout->addSpacing(8);

    m_rememberEmail = new QCheckBox(u"Email merken"_qs, card);
    m_rememberEmail->setObjectName(u"authRememberEmail"_qs);
    layout->addWidget(m_rememberEmail);
    m_useBiometric = new QCheckBox(u"Beim nächsten Start mit Face ID / Touch ID entsperren"_qs, card);
    m_useBiometric->setObjectName(u"authUseBiometric"_qs);
    // Hidden until renderForm knows whether the device can use biometrics.
    m_useBiometric->setVisible(false);
    layout->addWidget(m_useBiometric);
    connect(m_rememberEmail, &QCheckBox::toggled, m_controller, &AuthGateController::setRememberEmail);
    connect(m_useBiometric, &QCheckBox::toggled, m_controller, &AuthGateController::setUseBiometric);

    layout->addSpacing(16);
    m_submit = filledButton(u"Anmelden"_qs, u"authSubmit"_qs, card);
    // Overrides the 48 px set by filledButton; the corner radius is matched to this height.
    m_submit->setMinimumHeight(44);
    m_submitRing = attachRing(m_submit, Qt::AlignHCenter);
    layout->addWidget(m_submit);

    // Under the button: a refusal longer than the room kept for it grows
    // the card below what the user pointed at.
    m_formError = errorLabel(u"authFormError"_qs, card, 3);
    layout->addSpacing(8);
    layout->addWidget(m_formError);

    // Enter in the e-mail input moves on to the password; Enter there submits.
    connect(m_email, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, this, &HalvoAuthGate::submit);
    connect(m_submit, &QPushButton::clicked, this, &HalvoAuthGate::submit);
    setTabOrder(m_email, m_password);
    setTabOrder(m_password, m_rememberEmail);
    setTabOrder(m_rememberEmail, m_useBiometric);
    setTabOrder(m_useBiometric, m_submit);
    return page;
}

QWidget *HalvoAuthGate::buildBiometricPage()
{
    QWidget *page = framePage(this);
    QFrame *card = centredCard(page, u"authUnlockCard"_qs);
    QVBoxLayout *layout = headedCardLayout(card, 8);

    m_unlockEmail = textLabel({}, card);
    m_unlockEmail->setObjectName(u"authUnlockEmail"_qs);
    m_unlockEmail->setAlignment(Qt::AlignCenter);
    QFont small = m_unlockEmail->font();
    small.setPixelSize(12);
    m_unlockEmail->setFont(small);
    setTextColor(m_unlockEmail, gateScheme().onSurfaceVariant);
    layout->addWidget(m_unlockEmail);
    layout->addSpacing(16);

    m_unlockSymbol = symbolLabel(MaterialIcon("face"), 72, gateScheme().onSurfaceVariant, card);
    layout->addWidget(m_unlockSymbol);
    layout->addSpacing(8);

    // Made without text: renderUnlock sets the caption and icon in the same render pass that
    // builds this page.
    m_unlock = filledButton({}, u"authUnlock"_qs, card);
    m_unlockRing = attachRing(m_unlock, Qt::AlignLeft);
    layout->addWidget(m_unlock);
    // Under the button, as on the password card.
    m_biometricError = errorLabel(u"authBiometricError"_qs, card, 2);
    m_biometricError->setAlignment(Qt::AlignCenter);
    layout->addSpacing(8);
    layout->addWidget(m_biometricError);
    // The same slot serves both captions of the button; the controller decides between a biometric
    // check and another resume.
    connect(m_unlock, &QPushButton::clicked, m_controller, &AuthGateController::runBiometric);

    m_usePassword = new QPushButton(u"Stattdessen Passwort eingeben"_qs, card);
    m_usePassword->setObjectName(u"authUsePassword"_qs);
    m_usePassword->setFlat(true);
    m_usePassword->setCursor(Qt::PointingHandCursor);
    m_usePassword->setMinimumHeight(40);
    m_usePassword->setStyleSheet(u"QPushButton#authUsePassword { color: %1; border: none; font-weight: 600; }"
                                 " QPushButton#authUsePassword:disabled { color: %2; }"_qs.arg(
                                     cssColor(gateScheme().primary), cssColor(gateScheme().outline)));
    layout->addWidget(m_usePassword);
    connect(m_usePassword, &QPushButton::clicked, m_controller, &AuthGateController::fallbackToPassword);
    return page;
}

void HalvoAuthGate::submit()
{
    // Enter in the password input gets here without the button, so disabling the button is not
    // enough to hold back a second login.
    const AuthGateState &state = m_controller->state();
    if (state.loginRunning || state.stage != GateStage::passwordForm)
        return;
    // What an earlier attempt said does not stand beside this one's answer.
    m_controller->clearFormError();
    // Both inputs are checked before either return, so two refusals show together; the focus then
    // goes to the e-mail as the first one to correct. Passing nothing to showError also removes a
    // message left from the previous attempt.
    const auto emailError = AuthGateController::validateEmail(m_email->text());
    const auto passwordError = AuthGateController::validatePassword(m_password->text());
    showError(m_emailError, emailError);
    showError(m_passwordError, passwordError);
    if (emailError) {
        m_email->setFocus();
        return;
    }
    if (passwordError) {
        m_password->setFocus();
        return;
    }
    m_controller->login(m_email->text(), m_password->text());
}

void HalvoAuthGate::focusFormInput()
{
    // Runs from a zero timer, so the stage may have changed since it was queued and is checked
    // again.
    if (m_controller->state().stage != GateStage::passwordForm || !m_formPage)
        return;
    // With a remembered e-mail filled in, the user can type the password straight away.
    QLineEdit *target = m_email->text().isEmpty() ? m_email : m_password;
    target->setFocus(Qt::OtherFocusReason);
}

QWidget *HalvoAuthGate::formPage()
{
    if (!m_formPage) {
        m_formPage = buildFormPage();
        // Must follow buildFormPage, which creates the input. The stored text is empty when no
        // e-mail was restored.
        m_email->setText(m_restoredEmail);
        m_stack->addWidget(m_formPage);
    }
    return m_formPage;
}

QWidget *HalvoAuthGate::biometricPage()
{
    if (!m_biometricPage) {
        m_biometricPage = buildBiometricPage();
        m_stack->addWidget(m_biometricPage);
    }
    return m_biometricPage;
}

// Safe to repeat for the same state: pages and the user's view are reused, and focus moves only on
// a change of stage. The page is fetched first because that may build it, and the two refresh
// steps below skip pages that do not exist.
void HalvoAuthGate::render()
{
    const AuthGateState &state = m_controller->state();
    QWidget *page = m_bootstrapPage;
    switch (state.stage) {
    case GateStage::bootstrapping: page = m_bootstrapPage; break;
    case GateStage::biometricGate: page = biometricPage(); break;
    case GateStage::passwordForm: page = formPage(); break;
    case GateStage::authenticated: page = enterChild(); break;
    }
    renderForm();
    renderUnlock();

    // True just for the render that changes the stage. A login that starts or fails on the form
    // renders again with the same stage, and the focus then stays where the user put it.
    const bool entered = state.stage != m_shownStage;
    m_shownStage = state.stage;
    // Switch pages before endChild takes the view out of the stack; removing the current page
    // would make the stack choose a neighbour by itself.
    m_stack->setCurrentWidget(page);
    // Whatever ends the session ends the user's view with it.
    if (state.stage != GateStage::authenticated)
        endChild();
    // Deferred to the next turn of the event loop, when the page switch and the closing of the old
    // view are done and can no longer take the focus away.
    if (entered && state.stage == GateStage::passwordForm)
        QTimer::singleShot(0, this, &HalvoAuthGate::focusFormInput);
}

void HalvoAuthGate::renderForm()
{
    if (!m_formPage)
        return;
    const AuthGateState &state = m_controller->state();
    {
        // Without the blockers setChecked would emit toggled and send the value back to the
        // controller in the middle of a render. This would happen on the first pass already, as
        // new checkboxes are unchecked while both settings default to true.
        const QSignalBlocker rememberBlocker(m_rememberEmail);
        const QSignalBlocker biometricBlocker(m_useBiometric);
        m_rememberEmail->setChecked(state.rememberEmail);
        m_useBiometric->setChecked(state.useBiometric);
    }
    showError(m_formError, state.formError);
    showError(m_keptWork, m_keptNote);
    // The choice is offered only where the device can confirm with
    // biometrics; elsewhere it would do nothing.
    m_useBiometric->setVisible(state.biometricUsable);
    m_submit->setEnabled(!state.loginRunning);
    // The caption makes way for the ring in the centre of the button; the accessible name set next
    // keeps the button identifiable meanwhile.
    m_submit->setText(state.loginRunning ? QString() : u"Anmelden"_qs);
    m_submit->setAccessibleName(u"Anmelden"_qs);
    m_submitRing->setVisible(state.loginRunning);
    // Read-only rather than disabled, so the inputs keep their focus and normal look while the
    // login runs.
    m_email->setReadOnly(state.loginRunning);
    m_password->setReadOnly(state.loginRunning);
}

void HalvoAuthGate::renderUnlock()
{
    if (!m_biometricPage)
        return;
    // Without biometrics on this device the unlock screen offers another
    // attempt at the stored session.
    const AuthGateState &state = m_controller->state();
    // Needs both the user's choice and a capable device. With useBiometric true but
    // biometricUsable false, the screen shows the cloud_off symbol and a retry button with the
    // refresh icon.
    const bool biometric = state.useBiometric && state.biometricUsable;
    m_unlockEmail->setText(state.rememberedEmail.value_or(QString()));
    m_unlockEmail->setVisible(state.rememberedEmail.has_value());
    m_unlockSymbol->setText(halvo_pluggable_ui::materialIconText(biometric ? MaterialIcon("face")
                                                                           : MaterialIcon("cloud_off")));
    showError(m_biometricError, state.biometricError);
    m_unlock->setText(biometric ? u"Mit Face ID entsperren"_qs : u"Erneut versuchen"_qs);
    // The icon gives way to the ring while a check or resume runs; the caption stays, since this
    // ring sits at the left edge.
    m_unlock->setIcon(state.biometricRunning
                          ? QIcon()
                          : halvo_pluggable_ui::materialQIconInFixedInk(
                                biometric ? MaterialIcon("face") : MaterialIcon("refresh"), gateScheme().onPrimary, 20));
    m_unlock->setEnabled(!state.biometricRunning);
    m_unlockRing->setVisible(state.biometricRunning);
    // Locked during a running check so that the user cannot move to the password form halfway
    // through it.
    m_usePassword->setEnabled(!state.biometricRunning);
}

} // namespace halvo_ai_kavra_app
