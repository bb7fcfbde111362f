/*
 * Builds the two buttons at the right of the home header: one opens a menu of quick actions, the
 * other leads to the account or to a pending update. Each button reads its state anew from a
 * notifier it does not own, held in a QPointer, so every read copes with the notifier being gone.
 * A change signal refreshes the icon or tooltip, and a separate overlay widget paints the badge or
 * dot. In the menu a click runs from the row's event filter through the QAction to choose(), which
 * looks the stored function up by the entry's string value.
 */
#include "halvo_ai_kavra_app/home/views/header_buttons.h"

#include "halvo_ai_kavra_app/coordinator/state/activation_pending_count.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "platform/interfaces/url_opener.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::MaterialIcon;

namespace {

// A small red badge with a short text (a number, "!"), centred on `at`.
void paintBadge(QPainter &painter, QPointF at, const QString &text, const QFont &base)
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    QFont font = base;
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    const qreal height = 16;
    // The box is never narrower than it is high, so a short text gives a circle and a longer one a
    // pill: a text 5 wide stays at 16, one 14 wide gives 22.
    const qreal width = qMax(height, qreal(metrics.horizontalAdvance(text)) + 8);
    const QRectF box(at.x() - width / 2, at.y() - height / 2, width, height);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.error);
    painter.drawRoundedRect(box, height / 2, height / 2);
    painter.setPen(scheme.onError);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, text);
}

// Caps the text at three characters: 99 is painted as "99", 100 and above as "99+". Leaving out
// zero is up to the caller, as a count of 0 would be painted too.
void paintCountBadge(QPainter &painter, QPointF at, int count, const QFont &base)
{
    paintBadge(painter, at, count > 99 ? u"99+"_qs : QString::number(count), base);
}

// A layer over a header button for what the shell's button look does not
// draw (the count, the update dot); it lets every click through.
class ButtonMark final : public QWidget
{
public:
    // The mark is a child of the button, so it is destroyed with it. It has no layout to size it;
    // the event filter on the button keeps it covering the whole face, which the paint function
    // relies on for its corner offsets.
    ButtonMark(QToolButton *button, std::function<void(QPainter &, const QRect &)> paint)
        : QWidget(button)
        , m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(button->rect());
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            setGeometry(static_cast<QWidget *>(watched)->rect());
        // Returning false lets the button handle its own resize and every other event as usual;
        // the filter only looks on.
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_paint(painter, rect());
    }

private:
    std::function<void(QPainter &, const QRect &)> m_paint;
};

// An icon label with an optional count badge at its top right.
class BadgedIcon final : public QWidget
{
public:
    BadgedIcon(MaterialIcon icon, int count, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
        , m_count(count)
    {
        setFixedSize(32, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPixmap pixmap = halvo_pluggable_ui::materialQIcon(m_icon, palette().color(QPalette::WindowText), 22)
                                   .pixmap(22, 22);
        // The icon covers 2 to 24 across and 4 to 26 down. The badge centre at (24, 8) puts the
        // narrowest badge, 16 by 16, flush with the widget's top right corner, overlapping the
        // icon.
        painter.drawPixmap(2, 4, pixmap);
        if (m_count >= 1)
            paintCountBadge(painter, QPointF(24, 8), m_count, font());
    }

private:
    MaterialIcon m_icon;
    int m_count;
};

// One entry of the quick-actions menu: icon, title and subtitle, 48 high.
QWidgetAction *menuEntry(QMenu *menu, const QString &value, MaterialIcon icon, int badge, const QString &title,
                         const QString &subtitle)
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    auto *action = new QWidgetAction(menu);
    // This string ties the entry to its function: buildMenu() reads it back to decide whether the
    // entry is enabled and again when it is triggered. A value that actionFor() does not know
    // leaves the entry disabled.
    action->setData(value);
    action->setText(title);
    auto *row = new QWidget(menu);
    row->setObjectName(u"quickAction_"_qs + value);
    row->setFixedHeight(48);
    row->setMinimumWidth(280);
    row->setAttribute(Qt::WA_Hover);
    // The selector names this one row, so the labels and the icon inside it do not take the hover
    // background themselves. WA_Hover above makes the row repaint when the pointer enters or
    // leaves.
    row->setStyleSheet(u"QWidget#%1:hover { background: %2; }"_qs.arg(row->objectName(),
                                                                        scheme.surfaceContainerHighest.name()));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 16, 0);
    layout->setSpacing(12);
    layout->addWidget(new BadgedIcon(icon, badge, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *titleLabel = new QLabel(title, row);
    titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(14);
    titleLabel->setFont(titleFont);
    texts->addWidget(titleLabel);
    auto *subtitleLabel = new QLabel(subtitle, row);
    subtitleLabel->setObjectName(u"quickActionSubtitle"_qs);
    subtitleLabel->setTextFormat(Qt::PlainText);
    QFont subFont = subtitleLabel->font();
    subFont.setPixelSize(12);
    subtitleLabel->setFont(subFont);
    QPalette palette = subtitleLabel->palette();
    // Only the Active and Inactive groups are changed, so the Disabled colour stays as it was for
    // an entry that is switched off.
    palette.setColor(QPalette::Active, QPalette::WindowText, scheme.onSurfaceVariant);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, scheme.onSurfaceVariant);
    subtitleLabel->setPalette(palette);
    texts->addWidget(subtitleLabel);
    layout->addLayout(texts, 1);
    // The action takes ownership of the row here, and the menu owns the action, so closing the
    // menu frees both.
    action->setDefaultWidget(row);
    menu->addAction(action);
    return action;
}

// Clicks on a widget entry trigger its action.
class EntryClickFilter final : public QObject
{
public:
    EntryClickFilter(QWidgetAction *action, QObject *parent)
        : QObject(parent)
        , m_action(action)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            // A press on a label or the icon is ignored there and passed up to the row, so one
            // filter on the row serves its whole area. The release is consumed after triggering,
            // so the menu does not handle the same click a second time.
            m_action->trigger();
            return true;
        }
        return false;
    }

private:
    QWidgetAction *m_action;
};

// Shortens an address to its host for display. A text in which QUrl finds no host, for instance
// one without a scheme, comes back unchanged.
QString hostOf(const QString &url)
{
    const QUrl parsed(url);
    return parsed.host().isEmpty() ? url : parsed.host();
}

} // namespace

HeaderQuickActionsButton::HeaderQuickActionsButton(QuickActions actions, ActivationPendingCount *count,
                                                   QWidget *parent)
    : QToolButton(parent)
    , m_actions(std::move(actions))
    , m_count(count)
{
    setObjectName(u"headerQuickActions"_qs);
    setAccessibleName(u"Quick Actions"_qs);
    halvo_pluggable_ui::setPlainToolTip(this, u"Quick Actions"_qs);
    setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("add")));
    setIconSize(QSize(24, 24));
    halvo_pluggable_ui::styleShellIconButton(this);
    if (m_count) {
        // The handle is kept in a member so that the watch lasts exactly as long as the button
        // does; dropping it earlier would end this button's share in it.
        m_watch = m_count->watch();
        connect(m_count, &ActivationPendingCount::countChanged, this, [this] { showCountState(); });
    }
    connect(this, &QToolButton::clicked, this, &HeaderQuickActionsButton::openMenu);
    auto *mark = new ButtonMark(this, [this](QPainter &painter, const QRect &area) {
        // A failed read wins over a number, so an older count is not shown as if it were current.
        // this->count() is spelled out because the constructor's parameter of the same name hides
        // the method.
        if (countFailed())
            paintBadge(painter, QPointF(area.width() - 10, 10), u"!"_qs, this->font());
        else if (const int pending = this->count(); pending > 0)
            paintCountBadge(painter, QPointF(area.width() - 10, 10), pending, this->font());
    });
    mark->setObjectName(u"quickActionsBadge"_qs);
    if (m_count)
        connect(m_count, &ActivationPendingCount::countChanged, mark, [mark] { mark->update(); });
}

// Defined here because the header only forward-declares ActivationPendingCount, while this source
// has the full type.
HeaderQuickActionsButton::~HeaderQuickActionsButton() = default;

// Zero stands both for nothing pending and for not known yet; countFailed() has to be asked
// separately to tell a failed read apart.
int HeaderQuickActionsButton::count() const
{
    return m_count ? m_count->count().value_or(0) : 0;
}

bool HeaderQuickActionsButton::countFailed() const
{
    return m_count && m_count->failed();
}

void HeaderQuickActionsButton::showCountState()
{
    halvo_pluggable_ui::setPlainToolTip(
        this, countFailed() ? u"Quick Actions — offene Agent-Aktivierungen konnten nicht abgerufen werden"_qs
                            : u"Quick Actions"_qs);
    update();
}

// The failure is tested first and overrides any count. A count of 3 gives "3 offen —
// Gateway/Permission"; zero or less gives the plain prompt without a number.
QString HeaderQuickActionsButton::activationSubtitle(int count, bool failed)
{
    if (failed)
        return u"Anzahl nicht abrufbar — Gateway/Permission"_qs;
    if (count <= 0)
        return u"Gateway/Permission freigeben"_qs;
    return u"%1 offen — Gateway/Permission"_qs.arg(count);
}

// Takes the count once, so an open menu does not follow later changes. The menu deletes itself on
// closing, so a caller must not keep the pointer beyond that; one that is never closed lives until
// the button is destroyed.
QMenu *HeaderQuickActionsButton::buildMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(u"quickActionsMenu"_qs);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int pending = count();
    QList<QWidgetAction *> entries;
    entries << menuEntry(menu, u"activation"_qs, MaterialIcon("bolt"), pending, u"Agent-Aktivierungen"_qs,
                         activationSubtitle(pending, countFailed()));
    menu->addSeparator();
    entries << menuEntry(menu, u"vault"_qs, MaterialIcon("lock_outline"), 0, u"Vault-Approvals"_qs,
                         u"Agent-Secrets freigeben"_qs);
    entries << menuEntry(menu, u"grants"_qs, MaterialIcon("verified_user"), 0, u"Grant-Approvals"_qs,
                         u"Credential-Grants approven"_qs);
    menu->addSeparator();
    entries << menuEntry(menu, u"note"_qs, MaterialIcon("edit_note"), 0, u"Spontane Notiz"_qs, u"→ Coordinator"_qs);
    menu->addSeparator();
    entries << menuEntry(menu, u"pwd-query"_qs, MaterialIcon("search"), 0, u"Pwd-Query"_qs, u"Passwort suchen"_qs);
    entries << menuEntry(menu, u"pwd-add"_qs, MaterialIcon("add_moderator"), 0, u"Pwd-Add"_qs,
                         u"Neues Passwort speichern"_qs);
    for (QWidgetAction *entry : entries) {
        // An entry whose screen is not part of this build is shown off.
        const std::function<void()> *action = actionFor(entry->data().toString());
        // Both checks are needed: a null pointer means an unknown value, an empty function means
        // the owner supplied nothing for it. With an empty note function, for example, "Spontane
        // Notiz" is listed but greyed out and gets no click filter.
        if (!action || !*action) {
            entry->setEnabled(false);
            entry->defaultWidget()->setEnabled(false);
            continue;
        }
        entry->defaultWidget()->installEventFilter(new EntryClickFilter(entry, entry));
    }
    QPointer self(this);
    connect(menu, &QMenu::triggered, this, [self, menu](QAction *action) {
        // The value is copied out before close(), since closing disposes of the menu and its
        // actions. The click filter triggers the action directly instead of through the menu's own
        // mouse handling, so the menu has to be closed here.
        const QString value = action->data().toString();
        menu->close();
        if (self)
            self->choose(value);
    });
    return menu;
}

void HeaderQuickActionsButton::openMenu()
{
    QMenu *menu = buildMenu();
    // Right-aligned with the button, 56 below its top.
    const QSize hint = menu->sizeHint();
    // popup() expects global coordinates, hence the mapping. With a button 48 wide and a menu hint
    // of 300, x is -252, which puts both right edges in line.
    menu->popup(mapToGlobal(QPoint(width() - hint.width(), 56)));
}

// The returned pointer refers into m_actions, so it is valid only while the button lives. The
// strings must match those given to menuEntry() in buildMenu().
const std::function<void()> *HeaderQuickActionsButton::actionFor(const QString &value) const
{
    if (value == u"activation")
        return &m_actions.activation;
    if (value == u"vault")
        return &m_actions.vault;
    if (value == u"grants")
        return &m_actions.grants;
    if (value == u"note")
        return &m_actions.note;
    if (value == u"pwd-query")
        return &m_actions.pwdQuery;
    if (value == u"pwd-add")
        return &m_actions.pwdAdd;
    return nullptr;
}

// Can be invoked without going through the menu, so it checks for an unknown value or an empty
// function again; calling an empty std::function would throw.
void HeaderQuickActionsButton::choose(const QString &value)
{
    if (const std::function<void()> *action = actionFor(value); action && *action)
        (*action)();
}

HeaderAccountButton::HeaderAccountButton(AppUpdateNotifier *updates, std::function<void()> openAccount,
                                         std::shared_ptr<platform::UrlOpener> urlOpener, QWidget *parent)
    : QToolButton(parent)
    , m_updates(updates)
    , m_openAccount(std::move(openAccount))
    , m_urlOpener(std::move(urlOpener))
{
    setObjectName(u"headerAccount"_qs);
    setIconSize(QSize(24, 24));
    halvo_pluggable_ui::styleShellIconButton(this);
    if (m_updates)
        connect(m_updates, &AppUpdateNotifier::changed, this, &HeaderAccountButton::follow);
    connect(this, &QToolButton::clicked, this, &HeaderAccountButton::pressed);
    // A 9-point dot with a 1.5-point ring, 8 in from the top and right,
    // while an update is published.
    m_mark = new ButtonMark(this, [this](QPainter &painter, const QRect &area) {
        if (!showsUpdate())
            return;
        const auto &scheme = halvo_pluggable_ui::shellScheme();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(scheme.surface, 1.5));
        painter.setBrush(scheme.error);
        // On a button 48 wide the dot runs from 31 to 40 across. The ring has the surface colour,
        // so it sets the dot off from the icon beneath.
        painter.drawEllipse(QRectF(area.width() - 8 - 9, 8, 9, 9));
    });
    m_mark->setObjectName(u"updateDot"_qs);
    // Sets the first icon, tooltip and accessible name, which are assigned nowhere else; without
    // this call the button would stay blank until the notifier's first change. It comes last so
    // that m_mark already exists.
    follow();
}

bool HeaderAccountButton::showsUpdate() const
{
    return m_updates && m_updates->state().updateAvailable();
}

void HeaderAccountButton::follow()
{
    const bool available = showsUpdate();
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("account_circle"), available ? scheme.error : QColor()));
    const QString tip = available ? u"Update verfügbar — tippen"_qs : u"Mein Account"_qs;
    setAccessibleName(tip);
    halvo_pluggable_ui::setPlainToolTip(this, tip);
    update();
    if (m_mark)
        m_mark->update();
}

// A published update takes precedence over the account; the account then stays reachable through
// the dialog's own button.
void HeaderAccountButton::pressed()
{
    if (showsUpdate()) {
        openUpdateDialog();
        return;
    }
    if (m_openAccount)
        m_openAccount();
}

// Each known part is appended on its own, so either may be missing: with commit "ab12" and no
// build time the first sentence ends in "(commit ab12)."
QString HeaderAccountButton::updateText(const AppUpdateInfo &info, const QString &installSiteUrl)
{
    QString text = u"Eine neuere Version ist veröffentlicht"_qs;
    if (info.latestCommit)
        text += u" (commit "_qs + *info.latestCommit + u')';
    if (info.builtAt)
        text += u", gebaut "_qs + *info.builtAt;
    text += u".\n\nInstalliere sie von "_qs + hostOf(installSiteUrl) + u'.';
    return text;
}

HALVO_DIALOG_WAY({"updateDialog", "anywhere", ""});
// Returns while the dialog is still showing, as open() does not wait for an answer. The dialog
// deletes itself on closing, so the pointer must not be used after that. Without a notifier it
// falls back to an empty update info and site.
QDialog *HeaderAccountButton::openUpdateDialog()
{
    const QString site = m_updates ? m_updates->installSiteUrl() : QString();
    auto *dialog = new QDialog(window());
    dialog->setObjectName(u"updateDialog"_qs);
    dialog->setWindowTitle(u"Update verfügbar"_qs);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    auto *title = new QLabel(u"Update verfügbar"_qs, dialog);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    title->setFont(titleFont);
    column->addWidget(title);
    auto *text = new QLabel(updateText(m_updates ? m_updates->state() : AppUpdateInfo{}, site), dialog);
    text->setObjectName(u"updateDialogText"_qs);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *account = new QPushButton(u"Account"_qs, dialog);
    account->setObjectName(u"updateDialogAccount"_qs);
    account->setFlat(true);
    auto *later = new QPushButton(u"Später"_qs, dialog);
    later->setObjectName(u"updateDialogLater"_qs);
    later->setFlat(true);
    QPushButton *install = halvo_pluggable_ui::makeFilledButton(u"updateDialogInstall"_qs, MaterialIcon("download"),
                                                                u"Installieren"_qs, dialog);
    install->setDefault(true);
    buttons->addWidget(account);
    buttons->addWidget(later);
    buttons->addWidget(install);
    column->addLayout(buttons);
    // The dialog belongs to the window, not to the button, and may outlive it; the handlers
    // therefore check this pointer before touching a member.
    QPointer self(this);
    connect(account, &QPushButton::clicked, dialog, [dialog, self] {
        // The deletion that close() brings about is deferred to the event loop, so the handler and
        // its captures remain usable for the lines after it.
        dialog->close();
        if (self && self->m_openAccount)
            self->m_openAccount();
    });
    connect(later, &QPushButton::clicked, dialog, &QDialog::close);
    connect(install, &QPushButton::clicked, dialog, [dialog, self, site] {
        dialog->close();
        // A failure to open the browser is not reported.
        if (self && self->m_urlOpener && platform::UrlOpener::mayOpen(QUrl(site)))
            self->m_urlOpener->openUrl(QUrl(site));
    });
    dialog->setModal(true);
    dialog->open();
    return dialog;
}

} // namespace halvo_ai_kavra_app
