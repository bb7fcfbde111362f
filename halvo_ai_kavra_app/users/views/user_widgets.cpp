/*
 * Builds the small widgets and helpers from which user pages are put together. A card copies its
 * user and lays out an avatar, the name with a status mark and a wrapping badge row once, in its
 * constructor; a changed user therefore needs a new card. Mouse and keyboard both end in the
 * card's clicked signal. The form field and the save action do change after construction, through
 * setError and setState, which callers drive around a check or a call. userCallFailure turns a
 * throwing call into a value, the same error type that userLoadFailure puts on screen.
 */
#include "halvo_ai_kavra_app/users/views/user_widgets.h"

#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_ai_kavra_app/home/models/workstream.h"
#include "halvo_ai_kavra_app/home/views/home_style.h"
#include "halvo_log_views/views/inline_error_view.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::cssColor;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::shellScheme;

RoleBadge::RoleBadge(const QString &role, QWidget *parent)
    : QLabel(role, parent)
    , m_color(QColor::fromRgba(roleBadgeColor(role)))
{
    setObjectName(u"roleBadge"_qs);
    // A QLabel guesses the format by default, so a role that looks like markup would be rendered
    // as rich text.
    setTextFormat(Qt::PlainText);
    setAccessibleName(u"Rolle "_qs + role);
    QFont badgeFont = font();
    badgeFont.setPixelSize(11);
    badgeFont.setWeight(QFont::DemiBold);
    setFont(badgeFont);
    // The selector must match the object name set above, or the badge loses its colours and
    // padding. The text colour and the tint both derive from m_color.
    setStyleSheet(u"QLabel#roleBadge { color: %1; background: %2; border-radius: 6px; padding: 2px 8px; }"_qs.arg(
        cssColor(m_color), cssColor(homeTint(m_color, 0.14))));
    // Fixed in both directions keeps the badge at its size hint, so a layout can't stretch the
    // tinted background beyond the text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Initials and colour are copied here, so the avatar doesn't depend on the user's lifetime.
UserAvatar::UserAvatar(const KavraUser &user, int diameter, int fontPixels, QWidget *parent)
    : QWidget(parent)
    , m_initials(user.initials())
    , m_color(QColor::fromRgba(user.avatarColor()))
    , m_diameter(diameter)
    , m_fontPixels(fontPixels)
{
    setObjectName(u"userAvatar"_qs);
    setFixedSize(diameter, diameter);
    setAccessibleName(m_initials);
}

void UserAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()));
    QFont initialsFont = font();
    initialsFont.setPixelSize(m_fontPixels);
    initialsFont.setWeight(QFont::DemiBold);
    painter.setFont(initialsFont);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, m_initials);
}

// The row owns its layout and its badges. With no roles it is an empty widget that still has its
// layout, which lets UserCard append the last activity behind the badges.
QWidget *roleBadgeRow(const QStringList &roles, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"roleBadges"_qs);
    auto *flow = new halvo_pluggable_ui::FlowLayout(row, 6, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &role : roles)
        flow->addWidget(new RoleBadge(role, row));
    return row;
}

// The task is taken by value, so the coroutine keeps it alive while it waits. The JSON result is
// dropped: callers learn only whether the call threw. The error has to be captured inside the
// handler, while the exception is still the current one.
QCoro::Task<std::optional<halvo_log::CaughtError>> userCallFailure(QCoro::Task<halvo_base::Json> call)
{
    try {
        co_await std::move(call);
    } catch (...) {
        co_return halvo_log::CaughtError::current();
    }
    co_return std::nullopt;
}

QLabel *userMutedText(const QString &text, QWidget *parent)
{
    QLabel *label = homeSmallLabel(text, shellScheme().outline, parent, true);
    label->setAlignment(Qt::AlignCenter);
    QFont normal = label->font();
    normal.setPixelSize(14);
    label->setFont(normal);
    return label;
}

QWidget *userLoadFailure(const QString &what, const halvo_log::CaughtError &error, const QString &tag,
                         std::function<void()> retry, std::shared_ptr<platform::Clipboard> clipboard,
                         QWidget *parent)
{
    halvo_log_views::InlineErrorView::Inputs inputs;
    inputs.message = what;
    inputs.error = error;
    inputs.tag = tag;
    inputs.extra = halvo_base::Json::object();
    inputs.onRetry = std::move(retry);
    return new halvo_log_views::InlineErrorView(std::move(inputs), std::move(clipboard), parent);
}

// The order matters: all children must exist before the loop near the end that makes them
// transparent to the mouse. The clock is used only here, so the last activity text doesn't advance
// while the card stays open.
UserCard::UserCard(const KavraUser &user, const halvo_base::Clock &clock, QWidget *parent)
    : QFrame(parent)
    , m_user(user)
{
    setObjectName(u"userCard"_qs);
    setProperty("slug", user.slug);
    setAccessibleName(user.displayName.isEmpty() ? user.slug : user.displayName);
    setCursor(Qt::PointingHandCursor);
    // Strong focus lets the card be reached by Tab as well as by click; without focus,
    // keyPressEvent would not be called.
    setFocusPolicy(Qt::StrongFocus);
    const auto &scheme = shellScheme();
    // QLabel derives from QFrame, so a plain QFrame selector would draw this border around each
    // label in the card too. The object name limits it to the card.
    setStyleSheet(u"QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }"
                  " QFrame#%1:focus { border: 2px solid %4; }"_qs.arg(objectName(), cssColor(scheme.surfaceContainerLow),
                                                                     cssColor(scheme.outlineVariant),
                                                                     cssColor(scheme.primary)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(14);
    row->addWidget(new UserAvatar(user, 40, 15, this), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *name = new QLabel(this);
    name->setObjectName(u"userName"_qs);
    name->setTextFormat(Qt::PlainText);
    // The ignored width keeps a long name from widening the card; the label takes what the layout
    // leaves over.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    name->setText(user.displayName);
    halvo_pluggable_ui::setPlainToolTip(name, user.displayName);
    // Taken after the demi-bold font is set, so that an empty name still holds the height of its
    // line.
    name->setMinimumHeight(name->fontMetrics().height());
    top->addWidget(name, 1);
    auto *status = new QLabel(this);
    status->setObjectName(user.isActive() ? u"userActiveMark"_qs : u"userInactiveMark"_qs);
    // The mark's text is an icon glyph, so the state is given in words for screen readers.
    status->setAccessibleName(user.isActive() ? u"aktiv"_qs : u"inaktiv"_qs);
    status->setFont(halvo_pluggable_ui::materialIconFont(18));
    status->setText(halvo_pluggable_ui::materialIconText(user.isActive() ? MaterialIcon("check_circle")
                                                                        : MaterialIcon("highlight_off")));
    QPalette palette = status->palette();
    palette.setColor(QPalette::WindowText, user.isActive() ? QColor::fromRgba(kUserActiveColor) : scheme.outline);
    status->setPalette(palette);
    top->addWidget(status, 0, Qt::AlignVCenter);
    texts->addLayout(top);
    if (user.email) {
        auto *email = homeSmallLabel(*user.email, scheme.outline, this);
        email->setObjectName(u"userEmail"_qs);
        email->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(email);
    }
    auto *badges = roleBadgeRow(user.roles, this);
    if (auto *flow = badges->layout(); flow && user.lastActivity) {
        auto *ago = homeSmallLabel(humanizeAgo(user.lastActivity, clock), scheme.outline, badges);
        ago->setObjectName(u"userLastActivity"_qs);
        flow->addWidget(ago);
    }
    // With neither roles nor activity the row joins no layout. It is still a child of the card, so
    // unless hidden it would appear at the card's top left corner.
    if (!user.roles.isEmpty() || user.lastActivity)
        texts->addWidget(badges);
    else
        badges->hide();
    row->addLayout(texts, 1);

    // The search is recursive and so reaches the badges as well. Presses and releases then go to
    // the card itself, with positions in its own coordinates.
    for (auto *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!user.isActive()) {
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.55);
        // The card takes ownership of the effect, and opacity() reads the value back from it.
        setGraphicsEffect(dim);
    }
}

qreal UserCard::opacity() const
{
    // An active user's card has no effect; the cast then gives null and the result is 1.0.
    const auto *dim = qobject_cast<const QGraphicsOpacityEffect *>(graphicsEffect());
    return dim ? dim->opacity() : 1.0;
}

void UserCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that got the press also gets the release, even outside its bounds, so dragging
    // off the card before letting go cancels the click. The base handler runs after the signal, so
    // the card must still exist when the slots return.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

void UserCard::keyPressEvent(QKeyEvent *event)
{
    // Key_Enter is the one on the keypad. Other keys go to the base class, which lets them travel
    // on to the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

UserFormField::UserFormField(const QString &objectName, const QString &label, const QString &hint,
                             const QString &note, QWidget *parent)
    : QWidget(parent)
    , m_note(note)
{
    setObjectName(objectName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label = homeSmallLabel(label, shellScheme().onSurfaceVariant, this);
    column->addWidget(m_label);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(objectName + u"Edit"_qs);
    m_edit->setPlaceholderText(hint);
    m_edit->setAccessibleName(label);
    m_edit->setMinimumHeight(40);
    column->addWidget(m_edit);
    m_below = homeSmallLabel(note, shellScheme().outline, this, true);
    m_below->setObjectName(objectName + u"Note"_qs);
    m_below->setVisible(!note.isEmpty());
    // A check's message shows there: the fields below stay where they are.
    halvo_pluggable_ui::keepMessageRoom(m_below);
    column->addWidget(m_below);
    // The check's message goes as the field is edited, and the note shows
    // again.
    halvo_pluggable_ui::dropMessageWhenEdited(m_edit, this, [this] {
        // Without a message there is nothing to undo, so ordinary typing doesn't rebuild the style
        // sheet.
        if (m_error)
            setError(std::nullopt);
    });
    styleEdit(false);
}

QString UserFormField::text() const
{
    return m_edit->text();
}

void UserFormField::setLabel(const QString &label)
{
    m_label->setText(label);
    // Keeps the name read by screen readers in step with the visible label.
    m_edit->setAccessibleName(label);
}

// The label below is hidden only when there is neither an error nor a note. For a field without a
// note, an error shows the label in the error colour and nullopt hides it again. An error that
// holds an empty string still counts as failed and colours the frame.
void UserFormField::setError(const std::optional<QString> &error)
{
    m_error = error;
    const auto &scheme = shellScheme();
    m_below->setText(error.value_or(m_note));
    QPalette palette = m_below->palette();
    palette.setColor(QPalette::WindowText, error ? scheme.error : scheme.outline);
    m_below->setPalette(palette);
    m_below->setVisible(error || !m_note.isEmpty());
    styleEdit(error.has_value());
}

// The field keeps its frame and padding whether it shows a check's message
// or not: only the frame's colour changes, so its text does not move.
void UserFormField::styleEdit(bool failed)
{
    // At the sides, 1 px frame plus 8 px padding and 2 px plus 7 px both make 9 px. A failed field
    // keeps the error colour with focus too; only the thicker frame then shows the focus.
    const auto &scheme = shellScheme();
    // Frame and padding add up to the same in every state.
    m_edit->setStyleSheet(u"QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 0 8px; }"
                          " QLineEdit:focus { border: 2px solid %2; padding: 0 7px; }"_qs.arg(
                              cssColor(failed ? scheme.error : scheme.outline),
                              cssColor(failed ? scheme.error : scheme.primary)));
}

UserSaveAction::UserSaveAction(const QString &objectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(u"Speichern"_qs, this);
    m_button->setObjectName(objectName + u"Button"_qs);
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setMinimumHeight(36);
    row->addWidget(m_button);
    auto *ring = new halvo_pluggable_ui::ProgressRing(20, 2.0, this);
    ring->setValue(std::nullopt);
    m_spinner = ring;
    m_spinner->hide();
    row->addWidget(m_spinner);
    connect(m_button, &QPushButton::clicked, this, &UserSaveAction::clicked);
}

// Busy wins over enabled: setState(true, true) disables and hides the button and shows the
// spinner, so no second click gets through while the first is being handled.
void UserSaveAction::setState(bool enabled, bool busy)
{
    m_button->setEnabled(enabled && !busy);
    m_button->setVisible(!busy);
    m_spinner->setVisible(busy);
}

bool UserSaveAction::isBusy() const
{
    // Asks whether the spinner would show if this widget did, so the answer holds even while the
    // page is not on screen; isVisible() would be false there.
    return m_spinner->isVisibleTo(this);
}

bool UserSaveAction::isActionEnabled() const
{
    return m_button->isEnabled();
}

void UserSaveAction::click()
{
    // Goes through the real button, so a disabled or busy action emits nothing.
    m_button->click();
}

} // namespace halvo_ai_kavra_app
