/*
 * Holds the form that creates or edits a user and the screen that sets or changes a password. Both
 * build their fields in the constructor and share one path in submit(): check the fields, copy
 * their values into locals, mark the save as running and await the API call. If the screen still
 * exists afterwards, a failure is shown and the form can be used again, while a success posts a
 * message on the parent and pops the page. Creating goes through createUserOnce(), so that a
 * repeated save can recognise a user its earlier attempt already stored.
 */
#include "halvo_ai_kavra_app/users/views/user_form_screen.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include "halvo_ai_kavra_app/home/views/home_style.h"
#include "halvo_ai_kavra_app/users/views/user_widgets.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/log_and_show_error.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::shellScheme;

namespace {

// The column of a form page: a scrolling body with room at the sides.
QVBoxLayout *userFormBody(QWidget *page)
{
    // addHomeScrollBody() sets this, but only the column is returned. Callers that need the widget
    // as a parent get it back through column->parentWidget().
    QWidget *body = nullptr;
    // Fields stay at a readable width on a wide window.
    QVBoxLayout *column = addHomeScrollBody(page, body, QMargins(20, 16, 20, 24), true);
    column->setSpacing(14);
    return column;
}

QLabel *userFormHeading(const QString &text, QWidget *parent)
{
    auto *heading = new QLabel(text, parent);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    return heading;
}

} // namespace

UserFormScreen::UserFormScreen(UserScreenServices services, std::optional<KavraUser> user, bool selfService,
                               QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_selfService(m_user.has_value() && selfService)
    , m_slug(m_user.has_value())
{
    // Self-service counts only when a user was given; without one the form creates, whatever the
    // flag says. The initialisers read m_user after the argument was moved into it, so m_user has
    // to stay declared ahead of m_selfService and m_slug.
    setObjectName(u"userFormScreen"_qs);
    const bool create = creating();
    halvo_pluggable_ui::PageBar *bar =
        halvo_pluggable_ui::setUpPage(this, create ? u"+ Benutzer"_qs : u"Benutzer bearbeiten"_qs);
    m_save = new UserSaveAction(u"userFormSave"_qs);
    bar->addAction(m_save);
    connect(m_save, &UserSaveAction::clicked, this, [this] { halvo_log::runDetached(submit()); });

    // A new user starts with "operator" ticked, and so does an existing user without roles, for
    // whom saving then passes that role on.
    if (m_user && !m_user->roles.isEmpty()) {
        for (const QString &role : m_user->roles)
            m_roles.insert(role);
    } else {
        m_roles.insert(u"operator"_qs);
    }

    QVBoxLayout *column = userFormBody(this);
    QWidget *body = column->parentWidget();
    // In self-service the email field, the slug field and the role boxes are not built, so code
    // outside this constructor must test for them or for the mode before using them.
    if (!m_selfService) {
        m_email = new UserFormField(u"userEmail"_qs, u"E-Mail *"_qs, u"anna.beispiel@example.org"_qs, {}, body);
        m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        m_email->edit()->setText(m_user ? m_user->email.value_or(QString()) : QString());
        column->addWidget(m_email);
    }
    m_name = new UserFormField(u"userDisplayName"_qs, u"Anzeigename"_qs, u"z.B. \"Anna Beispiel\""_qs, {}, body);
    m_name->edit()->setText(m_user ? m_user->displayName : QString());
    column->addWidget(m_name);
    if (!m_selfService) {
        m_slugField = new UserFormField(u"userSlug"_qs, create ? u"Slug (auto)"_qs : u"Slug (fix)"_qs,
                                        u"aus E-Mail abgeleitet"_qs,
                                        create ? u"a-z, 0-9, Bindestriche"_qs
                                               : u"Slug ist der Identity-Key — nicht änderbar."_qs,
                                        body);
        m_slugField->edit()->setText(m_user ? m_user->slug : QString());
        // The slug can be typed only for a new user. For an existing one it is the key that
        // submit() sends the patch under.
        m_slugField->edit()->setReadOnly(!create);
        m_slugField->edit()->setEnabled(create);
        column->addWidget(m_slugField);
        // Return moves on, as the "next" action of the fields.
        connect(m_email->edit(), &QLineEdit::returnPressed, m_name->edit(), [this] { m_name->edit()->setFocus(); });
        // When editing, the slug field is disabled, so Return in the name field has nowhere to go
        // on to.
        connect(m_name->edit(), &QLineEdit::returnPressed, this, [this, create] {
            if (create)
                m_slugField->edit()->setFocus();
        });
        // Only a new user's slug follows the email. When editing, neither handler is connected and
        // the slug stays as it was loaded.
        if (create) {
            connect(m_email->edit(), &QLineEdit::textChanged, this, &UserFormScreen::onEmailChanged);
            connect(m_slugField->edit(), &QLineEdit::textChanged, this, &UserFormScreen::onSlugChanged);
        }

        column->addWidget(userFormHeading(u"Rollen"_qs, body));
        // A role of the user that knownUserRoles() does not list gets no box. It stays in m_roles,
        // since only a box's toggle removes one, and so remains in the set that submit() passes
        // on.
        for (const QString &role : knownUserRoles()) {
            auto *row = new QWidget(body);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(10);
            auto *box = new QCheckBox(row);
            box->setObjectName(u"roleCheck:"_qs + role);
            box->setAccessibleName(role);
            // Set before `toggled` is connected, so showing the roles does not write them back
            // into m_roles.
            box->setChecked(m_roles.contains(role));
            connect(box, &QCheckBox::toggled, this, [this, role](bool on) {
                if (on)
                    m_roles.insert(role);
                else
                    m_roles.remove(role);
            });
            line->addWidget(box);
            auto *badge = new RoleBadge(role, row);
            line->addWidget(badge);
            line->addStretch(1);
            m_roleBoxes.append(box);
            column->addWidget(row);
        }
    }
    column->addStretch(1);

    // Creating starts in the email field and self-service in the name; editing another user
    // focuses no field.
    QLineEdit *first = m_selfService ? m_name->edit() : (create ? m_email->edit() : nullptr);
    // Focus is set from the event loop, after the code that opens the page has run. The field is
    // the timer's context, so nothing happens if it is deleted first.
    if (first)
        QTimer::singleShot(0, first, [first] { first->setFocus(Qt::OtherFocusReason); });
}

QCheckBox *UserFormScreen::roleBox(const QString &role) const
{
    for (QCheckBox *box : m_roleBoxes) {
        // The match relies on the constructor using the bare role as accessible name; wording that
        // name differently would break this lookup. Self-service has no boxes, so the result there
        // is null.
        if (box->accessibleName() == role)
            return box;
    }
    return nullptr;
}

void UserFormScreen::onEmailChanged(const QString &email)
{
    // Without a value the slug field is left as it is. Setting the text fires textChanged, so a
    // derived slug comes back through onSlugChanged().
    if (const std::optional<QString> slug = m_slug.onEmailChanged(email, m_slugField->text()))
        m_slugField->edit()->setText(*slug);
}

void UserFormScreen::onSlugChanged(const QString &slug)
{
    // m_slug is given the email too, because this runs for typed slugs as well as for the one
    // onEmailChanged() has just set, and the text alone does not tell which it was.
    m_slug.onSlugChanged(slug, m_email->text());
}

bool UserFormScreen::runChecks()
{
    // The checks do not stop at the first error, so a wrong email and a wrong slug are both marked
    // in one go. setError() is also called with no error, which takes away a mark from an earlier
    // try.
    bool ok = true;
    if (m_email) {
        const auto error = checkUserEmail(m_email->text());
        m_email->setError(error);
        ok = ok && !error;
    }
    // An existing slug cannot be changed here, so it is not checked; an error on it would block
    // the save with no way to correct it.
    if (m_slugField && creating()) {
        const auto error = checkUserSlug(m_slugField->text());
        m_slugField->setError(error);
        ok = ok && !error;
    }
    return ok;
}

void UserFormScreen::setSaving(bool saving)
{
    m_saving = saving;
    // The first value is always true, as this form keeps no dirty state: it can be saved even when
    // nothing was changed.
    m_save->setState(true, saving);
}

namespace {

// Creates the user once: after a create that may have stored it, the same
// saved again looks for its slug in the list first.
QCoro::Task<halvo_base::Json> createUserOnce(halvo_pluggable_ui::CreateOnce creates,
                                             std::shared_ptr<const kavra_admin::KavraApiClient> client, QString email,
                                             QString slug, QString displayName, QStringList roles)
{
    // Stays an empty object when run() ends without calling createUser(). submit() looks only at
    // whether the call failed, so that counts as success too.
    halvo_base::Json answer = halvo_base::Json::object();
    // A user carries no time: one of this slug that stood before the save
    // went out is someone else's, which the service refuses to make again.
    const auto withSlug = [client, slug]() -> QCoro::Task<QStringList> {
        QStringList found;
        for (const halvo_base::Json &user : co_await client->listUsers()) {
            if (halvo_base::readString(user, "slug") == slug)
                found.append(slug);
        }
        co_return found;
    };
    // This save's user: new since it went out, and with what it sent (one of
    // the slug that someone else made meanwhile is not).
    const auto asSent = [client, slug, email, displayName, roles]() -> QCoro::Task<QStringList> {
        QStringList found;
        // Compared as sets, so the order of the roles and duplicates in the list make no
        // difference: "a, b" matches "b, a".
        const QSet<QString> sentRoles(roles.begin(), roles.end());
        for (const halvo_base::Json &user : co_await client->listUsers()) {
            const QStringList listedRoles = halvo_base::readStringList(user, "roles");
            const std::optional<QString> listedName = halvo_base::readOptionalString(user, "display_name");
            // The slug must be equal, the email may differ in case and the roles must be the same
            // set. The name rules a user out only when both sides have one: sent "A" against
            // listed "B" is no match, but sent "A" against no listed name is.
            if (halvo_base::readString(user, "slug") == slug
                && halvo_base::readString(user, "email").compare(email, Qt::CaseInsensitive) == 0
                && QSet<QString>(listedRoles.begin(), listedRoles.end()) == sentRoles
                && (displayName.isEmpty() || !listedName || *listedName == displayName))
                found.append(slug);
        }
        co_return found;
    };
    // Hands over the reading by slug alone, the looser of the two: a slug that was already taken
    // beforehand must not pass for this save's user, whatever its other fields are.
    creates.readingBefore(withSlug);
    // The key is made of what is sent, so pressing save again with the same values names the same
    // create, while changing one of them, such as the display name, names another.
    co_await creates.run(
        QStringList{email, slug, displayName, roles.join(u',')}.join(u'\n'),
        [asSent](halvo_pluggable_ui::CreateOnce::Earlier earlier) -> QCoro::Task<bool> {
            co_return earlier.anyNew(co_await asSent());
        },
        [client, email, slug, displayName, roles, &answer]() -> QCoro::Task<void> {
            // `answer` can be captured by reference because it lives in this coroutine's frame,
            // which waits here until run() is done. The other values are copies.
            answer = co_await client->createUser(email, slug, displayName, roles);
        });
    co_return answer;
}

} // namespace

HALVO_SUBMISSION_WAY("new user");
QCoro::Task<void> UserFormScreen::submit()
{
    // A second click during a save ends here before the checks run, so it neither sends twice nor
    // changes the marks on the fields.
    if (m_saving || !runChecks())
        co_return;
    // The roles have no field that could carry an error, so this rule is reported in the message
    // bar and checked apart from runChecks(). Self-service sends no roles and skips it.
    if (!m_selfService && m_roles.isEmpty()) {
        halvo_pluggable_ui::MessageBar::show(this, u"Mindestens eine Rolle wählen."_qs);
        co_return;
    }
    QPointer self(this);
    const auto client = m_services.client;
    const bool create = creating();
    // When editing, the slug comes from the loaded user and not from the field, which self-service
    // does not even have.
    const QString slug = create ? m_slugField->text().trimmed() : m_user->slug;
    const QString email = m_email ? m_email->text().trimmed() : QString();
    const QString displayName = m_name->text().trimmed();
    const QStringList roles = orderedRoles(m_roles);
    // Used only by the patch below. In self-service it is built from the display name alone;
    // otherwise the user's earlier roles go in beside the chosen ones.
    const halvo_base::Json body = m_selfService ? selfUserEditBody(displayName)
                                                : adminUserEditBody(email, displayName, m_roles, m_user ? m_user->roles : QStringList());
    setSaving(true);
    // createUserOnce() takes its arguments by value, so its frame owns them and does not depend on
    // this form while it waits. m_creates belongs to the screen, which lets a later click relate
    // to the create before it.
    QCoro::Task<halvo_base::Json> call = create ? createUserOnce(m_creates, client, email, slug, displayName, roles)
                                                : client->patchUser(slug, body);
    const std::optional<halvo_log::CaughtError> failure = co_await userCallFailure(std::move(call));
    if (!self)
        co_return;
    if (failure) {
        // Ends the saving state before the error is awaited. The fields keep their contents, so
        // the user can correct them and try again.
        setSaving(false);
        const QString message = create ? u"Benutzer anlegen fehlgeschlagen."_qs : u"Speichern fehlgeschlagen."_qs;
        co_await halvo_log_views::logAndShowError(this, m_services.clipboard, message, *failure, u"user_form.save"_qs);
        co_return;
    }
    // The message goes to the screen below, which stays.
    QWidget *below = parentWidget() ? parentWidget() : this;
    halvo_pluggable_ui::MessageBar::show(below, create ? u"Benutzer angelegt"_qs : u"Gespeichert"_qs);
    // Emitted while the form is still in place; popPage() comes last, and nothing may use the
    // screen after it.
    emit saved();
    halvo_pluggable_ui::popPage(this);
}

PasswordResetScreen::PasswordResetScreen(UserScreenServices services, QString slug, QString displayName,
                                         QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_slug(std::move(slug))
{
    setObjectName(u"passwordResetScreen"_qs);
    halvo_pluggable_ui::PageBar *bar = halvo_pluggable_ui::setUpPage(this, u"Passwort"_qs);
    m_save = new UserSaveAction(u"passwordSave"_qs);
    bar->addAction(m_save);
    connect(m_save, &UserSaveAction::clicked, this, [this] { halvo_log::runDetached(submit()); });

    QVBoxLayout *column = userFormBody(this);
    QWidget *body = column->parentWidget();
    auto *forWhom = homeSmallLabel(u"Für "_qs + displayName, shellScheme().outline, body, true);
    forWhom->setObjectName(u"passwordFor"_qs);
    column->addWidget(forWhom);

    // The two segments of the mode, exactly one selected.
    auto *segments = new QWidget(body);
    auto *row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *group = new QButtonGroup(segments);
    // Exclusive, so a click on the selected segment does not deselect it and leave no mode chosen.
    group->setExclusive(true);
    const auto &scheme = shellScheme();
    // Builds one segment. The two differ in which outer corners are rounded, and the right one
    // drops its left border so that the line between them is not drawn twice. Capturing by
    // reference is fine because it is called only inside this constructor.
    const auto segment = [&](const QString &name, MaterialIcon icon, const QString &label, const char *corners) {
        auto *button = new QToolButton(segments);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setText(label);
        button->setIcon(halvo_pluggable_ui::materialQIcon(icon, scheme.onSurface, 18));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setMinimumHeight(40);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(u"QToolButton { border: 1px solid %1; %2 padding: 0 16px; }"
                              " QToolButton:checked { background: %3; color: %4; }"_qs.arg(
                                  scheme.outline.name(), QString::fromLatin1(corners),
                                  scheme.secondaryContainer.name(), scheme.onSecondaryContainer.name()));
        group->addButton(button);
        row->addWidget(button);
        return button;
    };
    m_setSegment = segment(u"modeSet"_qs, MaterialIcon("admin_panel_settings"), u"Setzen"_qs,
                           "border-top-left-radius: 20px; border-bottom-left-radius: 20px;");
    m_changeSegment = segment(u"modeChange"_qs, MaterialIcon("password"), u"Ändern"_qs,
                              "border-left: none; border-top-right-radius: 20px; border-bottom-right-radius: 20px;");
    m_setSegment->setChecked(true);
    // `clicked` is used and not `toggled`: setMode() calls setChecked() itself, which emits
    // `toggled` but not `clicked`, so the handlers do not set each other off.
    connect(m_setSegment, &QAbstractButton::clicked, this, [this] { setMode(PwMode::adminSet); });
    connect(m_changeSegment, &QAbstractButton::clicked, this, [this] { setMode(PwMode::change); });
    segments->setMaximumWidth(420);
    column->addWidget(segments);

    m_explanation = homeSmallLabel({}, scheme.outline, body, true);
    m_explanation->setObjectName(u"passwordModeExplanation"_qs);
    column->addWidget(m_explanation);
    m_current = new UserFormField(u"currentPassword"_qs, u"Aktuelles Passwort *"_qs, {}, {}, body);
    m_new = new UserFormField(u"newPassword"_qs, u"Neues Passwort *"_qs, {}, u"mindestens 8 Zeichen"_qs, body);
    m_confirm = new UserFormField(u"confirmPassword"_qs, u"Bestätigen *"_qs, {}, {}, body);
    for (UserFormField *field : {m_current, m_new, m_confirm}) {
        field->edit()->setEchoMode(QLineEdit::Password);
        field->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
        column->addWidget(field);
    }
    column->addStretch(1);
    // Comes last because setMode() writes to the segments, the explanation and m_current. It also
    // hides the current password, which the starting mode does not need.
    setMode(PwMode::adminSet);
}

// The fields are child widgets, which the QWidget base deletes only after this body has run, so
// they can still be used here.
PasswordResetScreen::~PasswordResetScreen()
{
    // The typed passwords do not outlive the screen.
    for (UserFormField *field : {m_current, m_new, m_confirm})
        field->edit()->clear();
}

void PasswordResetScreen::setMode(PwMode mode)
{
    // Switching only hides or shows the current password and keeps what was typed in it. submit()
    // sends that text in change mode alone.
    m_mode = mode;
    const bool change = mode == PwMode::change;
    m_setSegment->setChecked(!change);
    m_changeSegment->setChecked(change);
    m_explanation->setText(change ? u"Ändern: aktuelles Passwort nötig (Self-Service)."_qs
                                  : u"Admin-Set: neues Passwort ohne das aktuelle (Operator-Aktion)."_qs);
    m_current->setVisible(change);
}

void PasswordResetScreen::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setState(true, saving);
}

QCoro::Task<void> PasswordResetScreen::submit()
{
    if (m_saving)
        co_return;
    // The mode and the passwords are read once, so the checks and the call work on the same
    // values. Unlike the texts of the user form they are not trimmed: a space at either end is
    // part of the password.
    const bool change = m_mode == PwMode::change;
    const QString current = m_current->text();
    const QString next = m_new->text();
    bool ok = true;
    if (change) {
        const auto error = checkCurrentPassword(current);
        m_current->setError(error);
        ok = !error;
    } else {
        // Takes away an error left from change mode, since the field is now hidden and no longer
        // checked.
        m_current->setError(std::nullopt);
    }
    const auto nextError = checkNewPassword(next);
    m_new->setError(nextError);
    const auto confirmError = checkPasswordConfirmation(next, m_confirm->text());
    m_confirm->setError(confirmError);
    // Decided only after the checks have run, so a missing current password, an unfit new one and
    // a differing confirmation are marked together.
    if (!ok || nextError || confirmError)
        co_return;

    QPointer self(this);
    const auto client = m_services.client;
    const QString slug = m_slug;
    setSaving(true);
    QCoro::Task<halvo_base::Json> call =
        change ? client->changeUserPassword(slug, current, next) : client->setUserPassword(slug, next);
    const std::optional<halvo_log::CaughtError> failure = co_await userCallFailure(std::move(call));
    // The screen may be gone after the wait, so no member is used before this test.
    if (!self)
        co_return;
    if (failure) {
        // The typed passwords stay in their fields after a failure, so the save can be repeated at
        // once.
        setSaving(false);
        co_await halvo_log_views::logAndShowError(this, m_services.clipboard, u"Passwort setzen fehlgeschlagen."_qs,
                                                  *failure, u"user.password"_qs);
        co_return;
    }
    // This page is popped right after, so the message goes to the parent, with the screen itself
    // standing in only if it has none.
    QWidget *below = parentWidget() ? parentWidget() : this;
    halvo_pluggable_ui::MessageBar::show(below, u"Passwort gesetzt"_qs);
    halvo_pluggable_ui::popPage(this);
}

} // namespace halvo_ai_kavra_app
