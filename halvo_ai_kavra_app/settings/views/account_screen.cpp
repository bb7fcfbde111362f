#include "halvo_ai_kavra_app/settings/views/account_screen.h"
#include "halvo_log_views/views/failure_notice.h"

#include "halvo_ai_kavra_app/home/views/home_style.h"
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/settings/views/settings_widgets.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/late_dialog.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "platform/interfaces/clipboard.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using namespace halvo_pluggable_ui;

namespace {

// Menlo where it is installed, else the system's monospace font.
QFont accountMonoFont(int pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({u"Menlo"_qs, font.family()});
    font.setPointSize(pointSize);
    return font;
}

QDialog *accountDialog(QWidget *parent, const QString &objectName, const QString &title)
{
    auto *dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto *column = new QVBoxLayout(dialog);
    auto *heading = new QLabel(title, dialog);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    column->addWidget(heading);
    return dialog;
}

struct EngineRow
{
    TranscriptionEngine engine;
    const char *id;
    QString title;
    QString subtitle;
};

const QList<EngineRow> &engineRows()
{
    static const QList<EngineRow> rows{
        {TranscriptionEngine::deepgram, "deepgram", u"Deepgram"_qs,
         u"Direkt vom Gerät zu Deepgram (nova-3, detect_language)."_qs},
        {TranscriptionEngine::whisper, "whisper", u"Whisper"_qs,
         u"Auf dem Server über den mac-agent (mit OPENAI_API_KEY des Hosts)."_qs},
        {TranscriptionEngine::both, "both", u"Beide (vergleichen)"_qs,
         u"An Deepgram und Whisper zugleich; das bessere Transkript wählen."_qs},
    };
    return rows;
}

} // namespace

// ---- the build footer ----

BuildVersionFooter::BuildVersionFooter(QString buildVersion, std::shared_ptr<platform::Clipboard> clipboard,
                                       const halvo_base::Clock &clock, QWidget *parent)
    : QLabel(parent)
    , m_version(std::move(buildVersion))
    , m_clipboard(std::move(clipboard))
    , m_clock(clock)
{
    setObjectName(u"buildVersionFooter"_qs);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setToolTip(u"Build-Hash kopieren"_qs);
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &BuildVersionFooter::refresh);
    display(false);
}

void BuildVersionFooter::copy()
{
    if (m_clipboard)
        m_clipboard->setText(m_version);
    halvo_log::ErrorReporter::info(u"account.build_hash"_qs, u"copied"_qs, u"Build-Hash kopiert"_qs,
                                   halvo_base::Json{{"build_version", m_version.toStdString()}});
    m_copiedUntil = m_clock.now().addMSecs(kCopiedMs);
    m_timer.start(int(kCopiedMs));
    display(true);
}

void BuildVersionFooter::refresh()
{
    const qint64 left = m_copiedUntil.isValid() ? m_clock.now().msecsTo(m_copiedUntil) : 0;
    if (left > 0) {
        m_timer.start(int(left));
        return;
    }
    display(false);
}

void BuildVersionFooter::display(bool copied)
{
    // The first text shows at once; later changes cross-fade.
    const bool changed = copied != m_copied && !text().isEmpty();
    m_copied = copied;
    const ColorScheme &s = shellScheme();
    QFont font = this->font();
    font.setPointSize(11);
    setFont(font);
    setText(copied ? u"✓ Build-Hash kopiert"_qs : u"Halvo AI Kavra · Account · "_qs + m_version);
    setTextColor(this, copied ? s.primary : s.outline);
    if (changed) {
        auto *fade = new QPropertyAnimation(graphicsEffect(), "opacity", this);
        fade->setDuration(180);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void BuildVersionFooter::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        copy();
    QLabel::mouseReleaseEvent(event);
}

void BuildVersionFooter::contextMenuEvent(QContextMenuEvent *)
{
    // A long press (or the context menu's click) copies too.
    copy();
}

// ---- the account screen ----

AccountScreen::AccountScreen(AccountServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(u"accountScreen"_qs);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout *column = addSettingsScrollColumn(this);
    QWidget *body = column->parentWidget();
    const ColorScheme &s = shellScheme();

    // Who is signed in.
    QVBoxLayout *userColumn = nullptr;
    QFrame *userCard = settingsCard(body, &userColumn);
    userCard->setObjectName(u"accountUserCard"_qs);
    auto *userRow = new QHBoxLayout;
    auto *avatar = new QLabel(materialIconText(MaterialIcon("person")), userCard);
    avatar->setFont(materialIconFont(24));
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(44, 44);
    avatar->setStyleSheet(u"background: %1; color: white; border-radius: 22px;"_qs.arg(cssColor(s.primary)));
    userRow->addWidget(avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *email = new QLabel(m_services.email.isEmpty() ? u"(nicht angemeldet)"_qs : m_services.email, userCard);
    email->setObjectName(u"accountEmail"_qs);
    email->setTextFormat(Qt::PlainText);
    QFont titleFont = email->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setWeight(QFont::DemiBold);
    email->setFont(titleFont);
    names->addWidget(email);
    if (!m_services.userId.isEmpty()) {
        auto *id = new QLabel(m_services.userId.left(8), userCard);
        id->setObjectName(u"accountUserId"_qs);
        id->setFont(accountMonoFont(11));
        setTextColor(id, s.onSurfaceVariant);
        names->addWidget(id);
    }
    userRow->addLayout(names, 1);
    userColumn->addLayout(userRow);
    column->addWidget(userCard);

    // Where the vaults and the settings are.
    const struct
    {
        MaterialIcon icon;
        QString title;
        QString subtitle;
        QString route;
    } rows[] = {
        {MaterialIcon("lock_outline"), u"Passwort-Vaults"_qs, u"Vaults entsperren + Einträge"_qs, u"/pwd-vaults"_qs},
        {MaterialIcon("verified_user"), u"Agent-Vault Approvals"_qs, u"Agent-Secret Anfragen freigeben"_qs,
         u"/pwd-agent-vault"_qs},
        {MaterialIcon("password"), u"Passwort generieren"_qs, u"Neues Passwort + im Vault speichern"_qs,
         u"/pwd-generator"_qs},
        {MaterialIcon("settings"), u"App Settings"_qs, u"API-Key, Theme, Font"_qs, u"/kavra-settings"_qs},
    };
    for (const auto &row : rows) {
        ListTile *tile = settingsNavRow(row.icon, row.title, row.subtitle, body);
        tile->setObjectName(u"accountRow:"_qs + row.route);
        connect(tile, &ListTile::clicked, this, [this, route = row.route] {
            if (m_services.openRoute)
                m_services.openRoute(route);
            else
                pushRouteFrom(this, route);
        });
        column->addWidget(tile);
    }

    // The transcription engine.
    QVBoxLayout *engineColumn = nullptr;
    QFrame *engineCard = settingsCard(body, &engineColumn);
    engineCard->setObjectName(u"transcriptionEngineSection"_qs);
    auto *engineHeading = new QHBoxLayout;
    engineHeading->addWidget(settingsIcon(MaterialIcon("mic_none"), s.onSurfaceVariant, 20, engineCard));
    auto *engineTitle = new QLabel(u"Transcription Engine"_qs, engineCard);
    QFont bold = engineTitle->font();
    bold.setWeight(QFont::DemiBold);
    engineTitle->setFont(bold);
    engineHeading->addWidget(engineTitle, 1);
    engineColumn->addLayout(engineHeading);
    auto *engines = new QButtonGroup(this);
    for (const EngineRow &row : engineRows()) {
        auto *button = new QRadioButton(row.title, engineCard);
        button->setObjectName(u"engine_"_qs + QString::fromLatin1(row.id));
        engines->addButton(button);
        engineColumn->addWidget(button);
        auto *subtitle = settingsNote(row.subtitle, engineCard, s.onSurfaceVariant);
        subtitle->setContentsMargins(26, 0, 0, 4);
        engineColumn->addWidget(subtitle);
        m_engines.append(button);
        connect(button, &QRadioButton::clicked, this, [this, engine = row.engine] {
            if (m_services.settings && m_services.settings->state().transcriptionEngine != engine)
                halvo_log::runDetached(m_services.settings->setTranscriptionEngine(engine));
        });
    }
    engineCard->setEnabled(bool(m_services.settings));
    column->addWidget(engineCard);
    if (m_services.settings) {
        connect(m_services.settings.data(), &SettingsNotifier::changed, this, &AccountScreen::followEngine);
        followEngine();
    }

    auto *divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: %1;"_qs.arg(cssColor(s.outlineVariant)));
    column->addSpacing(4);
    column->addWidget(divider);
    auto *logout = new QPushButton(materialQIcon(MaterialIcon("logout"), s.onErrorContainer, 18), u"Logout"_qs, body);
    logout->setObjectName(u"accountLogout"_qs);
    logout->setMinimumHeight(40);
    logout->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 20px; padding: 8px 24px; }"_qs
                              .arg(cssColor(s.errorContainer), cssColor(s.onErrorContainer)));
    connect(logout, &QPushButton::clicked, this, [this] { halvo_log::runDetached(signOut()); });
    column->addWidget(logout);
    column->addSpacing(12);

    m_footer = new BuildVersionFooter(m_services.buildVersion, m_services.clipboard,
                                      m_services.clock ? *m_services.clock : halvo_base::SystemClock::instance(), body);
    column->addWidget(m_footer);
    column->addStretch(1);
}

QRadioButton *AccountScreen::engineButton(int index) const
{
    return m_engines.value(index);
}

void AccountScreen::followEngine()
{
    if (!m_services.settings)
        return;
    const TranscriptionEngine engine = m_services.settings->state().transcriptionEngine;
    for (int i = 0; i < engineRows().size(); ++i) {
        if (m_engines[i]->isChecked() != (engineRows()[i].engine == engine))
            m_engines[i]->setChecked(engineRows()[i].engine == engine);
    }
}

HALVO_DIALOG_WAY({"logoutConfirmDialog", "kavra-account", "accountLogout"});
QCoro::Task<void> AccountScreen::signOut()
{
    if (m_signingOut)
        co_return;
    m_signingOut = true;
    QPointer self(this);
    // It may go before it finishes (with its window, or closed and deleted
    // by another hand): the question is not asked for it then.
    QPointer<QDialog> dialog = accountDialog(this, u"logoutConfirmDialog"_qs, u"Logout?"_qs);
    m_confirm = dialog;
    auto *text = new QLabel(u"Du wirst abgemeldet und musst dich erneut authentifizieren."_qs, dialog);
    text->setWordWrap(true);
    dialog->layout()->addWidget(text);
    // What the user typed anywhere in the window, and the unsaved work the
    // user's shell keeps (every chat draft, a terminal's, feedback not yet
    // sent), goes with the sign-out: the question says so, and staying is
    // its default.
    const bool dropsWork = halvo_pluggable_ui::windowDropsUserWork(window());
    if (dropsWork) {
        auto *lost = new QLabel(u"Was du eingegeben und nicht gespeichert hast, geht dabei verloren."_qs, dialog);
        lost->setObjectName(u"logoutDropsTyped"_qs);
        lost->setWordWrap(true);
        dialog->layout()->addWidget(lost);
    }
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(u"Abbrechen"_qs, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"logoutCancel"_qs);
    QPushButton *confirm = buttons->addButton(u"Logout"_qs, QDialogButtonBox::AcceptRole);
    confirm->setObjectName(u"logoutConfirm"_qs);
    if (dropsWork)
        halvo_pluggable_ui::makeSafeAnswerDefault(cancel);
    else
        confirm->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->layout()->addWidget(buttons);
    dialog->open();
    DialogFinished finished{dialog};
    const std::optional<int> answer = co_await finished;
    if (dialog && self)
        dialog->deleteLater();
    if (!self)
        co_return;
    m_signingOut = false;
    if (answer != QDialog::Accepted || !m_services.logout)
        co_return;

    // A failure is shown over the window: the screen goes with the user's
    // scope, which the logout ends whatever its outcome.
    const QPointer<QWidget> window = this->window();
    std::optional<halvo_log::CaughtError> failure;
    try {
        co_await m_services.logout();
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    if (!failure) {
        if (!self)
            co_return;
        if (m_services.closeAfterLogout) {
            m_services.closeAfterLogout();
        } else {
            // Back to the first page of the shell that holds the screen.
            for (QWidget *current = this; current; current = current->parentWidget()) {
                if (auto *app = qobject_cast<PluggableApp *>(current)) {
                    while (app->router().canPop())
                        app->router().pop();
                    break;
                }
            }
        }
        co_return;
    }
    if (!window)
        co_return;
    openLogoutFailedDialog(window, *failure);
}

HALVO_DIALOG_WAY({"logoutFailedDialog", "anywhere", ""});
QDialog *openLogoutFailedDialog(QWidget *window, const halvo_log::CaughtError &failure)
{
    QDialog *failed = accountDialog(window, u"logoutFailedDialog"_qs, u"Logout fehlgeschlagen"_qs);
    failed->setAttribute(Qt::WA_DeleteOnClose);
    // The words first; what the sign-out threw is the detail for support.
    auto *notice = new halvo_log_views::FailureNotice(u"logoutFailure"_qs, failure,
                                                      u"HalvoAuthGate.logout threw:\n\n"_qs + failure.text, {}, failed);
    notice->details()->setFont(accountMonoFont(12));
    failed->layout()->addWidget(notice);
    auto *close = new QDialogButtonBox(failed);
    QPushButton *closeButton = close->addButton(u"Schliessen"_qs, QDialogButtonBox::RejectRole);
    closeButton->setObjectName(u"logoutFailureClose"_qs);
    QObject::connect(close, &QDialogButtonBox::rejected, failed, &QDialog::reject);
    failed->layout()->addWidget(close);
    // It comes up after the sign-out's wait, not at a click of the user's.
    halvo_pluggable_ui::openLateDialog(failed, closeButton);
    return failed;
}

} // namespace halvo_ai_kavra_app
