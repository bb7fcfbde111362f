#include "testing/page_ways.h"

#include "halvo_pluggable_ui/plugins/navigation_item.h"
#include "halvo_pluggable_ui/plugins/ui_plugin_registry.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "testing/page_state.h"
#include "testing/run_task.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace testing {

namespace {

using halvo_pluggable_ui::PageWay;
using halvo_pluggable_ui::PluggableApp;

// The first shown widget of that name; a name ending in "*" stands for any
// that begin so (a row of whichever record the list shows first).
QWidget *shownNamed(const QWidget &window, const QString &name)
{
    const bool prefix = name.endsWith(u'*');
    const QString stem = prefix ? name.chopped(1) : name;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        if (widget->isVisible() && (prefix ? widget->objectName().startsWith(stem) : widget->objectName() == stem))
            return widget;
    }
    return nullptr;
}

// The page pushed last in the window, or a page shown as a window of its own.
QWidget *pushedPageNamed(PluggableApp &shell, const QWidget &window, const QString &name)
{
    auto &root = shell.rootNavigator();
    if (root.count() > 1 && root.currentWidget()->objectName() == name)
        return root.currentWidget();
    for (auto *navigator : window.findChildren<halvo_pluggable_ui::RootNavigator *>()) {
        if (navigator->isVisible() && navigator->count() > 1 && navigator->currentWidget()->objectName() == name)
            return navigator->currentWidget();
    }
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && top->isVisible() && top != &window)
            return top;
    }
    // What a sheet shows over the window.
    for (QWidget *content : window.findChildren<QWidget *>(name)) {
        for (QWidget *at = content->parentWidget(); content->isVisible() && at && at != &window;
             at = at->parentWidget()) {
            if (qobject_cast<halvo_pluggable_ui::BottomSheet *>(at))
                return content;
        }
    }
    return nullptr;
}

bool interactive(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
}

// Where a user clicks the control: a button in its middle; a row or card
// where no control of its own (a tick, a menu) stands.
QPoint clickPoint(QWidget *control)
{
    const QPoint centre = control->rect().center();
    if (interactive(control))
        return centre;
    for (const QPoint at : {QPoint(24, 12), centre, QPoint(8, control->height() / 2)}) {
        bool free = true;
        for (QWidget *under = control->childAt(at); under && under != control; under = under->parentWidget()) {
            if (interactive(under))
                free = false;
        }
        if (free)
            return at;
    }
    return centre;
}

// Scrolls every list around the control until it shows.
void scrollTo(QWidget *control)
{
    for (QWidget *at = control->parentWidget(); at; at = at->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(at); area && area->widget() && area->widget()->isAncestorOf(control))
            area->ensureWidgetVisible(control, 8, 8);
    }
}

QString routeOfEntry(PluggableApp &shell, const QString &id)
{
    for (const auto &item : shell.registry().getNavigationItems([](const QString &) { return true; }, true)) {
        if (item.id == id || item.id.endsWith(u'/' + id))
            return item.route;
    }
    return {};
}

struct VaultAccount
{
    QString email;
    QString masterPassword;
};

VaultAccount &vaultAccount()
{
    static VaultAccount account;
    return account;
}

// The control a step names: "<tab bar>#<index>" names the tab bar.
QString controlOfStep(const QString &step)
{
    const qsizetype tabAt = step.indexOf(u'#');
    return tabAt < 0 ? step : step.left(tabAt);
}

// Where a user clicks the control a step names: the tab of a tab bar's step.
QPoint clickPointOfStep(QWidget *control, const QString &step)
{
    const qsizetype tabAt = step.indexOf(u'#');
    if (auto *bar = qobject_cast<QTabBar *>(control); bar && tabAt >= 0)
        return bar->tabRect(step.mid(tabAt + 1).toInt()).center();
    return clickPoint(control);
}

// A shown and enabled control of one of these names (or steps), with the
// name found.
QWidget *shownOneOf(const QWidget &window, const QStringList &names, QString *found)
{
    for (const QString &name : names) {
        if (QWidget *widget = shownNamed(window, controlOfStep(name)); widget && widget->isEnabled()) {
            *found = name;
            return widget;
        }
    }
    return nullptr;
}

// What a need's page shows, by the control a user looks for, and what the
// user does there: done where it shows `done`, else the step for what shows
// (a click, or the vault's account typed), until it is done.
struct NeedStep
{
    QString shown;
    // Clicks the control where empty; otherwise types the vault's account.
    bool signIn = false;
};
struct Need
{
    const char *name;
    const char *entry;
    QString done;
    QList<NeedStep> steps;
};

const QList<Need> &needs()
{
    static const QList<Need> all{
        // A vault unlocked, the vaults listed (its card marked as unlocked,
        // a way opens it afresh from there): its card, its sign-in, back from
        // its entries (and from an entry shown in their place).
        {"unlocked vault",
         "pwd-vaults",
         u"unlockedChip"_qs,
         {{u"loginPassword"_qs, true}, {u"vaultCard"_qs}, {u"backToVaults"_qs}}},
        // The vaults listed: back from the one open.
        {"vaults listed", "pwd-vaults", u"vaultCard"_qs, {{u"backToVaults"_qs}}},
        // The log servers listed: back from the one active (the log pages
        // show its data).
        {"log servers listed", "log-servers", u"serverCard"_qs, {{u"backToServers"_qs}}},
        {"active log server", "log-servers", u"backToServers"_qs, {{u"serverCard"_qs}}},
        // A recording of this client's transcribed: its Transcribe (the
        // transcript is kept while the client runs).
        {"transcribed recording", "kavra-recording", u"recordingSend"_qs, {{u"recordingTranscribe"_qs}}},
        // The chat of the Goals page shown in full, its messages over the
        // page: the panel's toggle where it shows only its input.
        {"chat shown in full", "goals", u"chatMessageList"_qs, {{u"togglePanelSize"_qs}}},
        // The screen agent's pinned documents listed: back from the one open
        // in the documents tab, or that tab chosen.
        {"pinned documents listed",
         "screen-agent",
         u"pinnedDocumentRow:*"_qs,
         {{u"documentBack"_qs}, {u"screenAgentTabs#3"_qs}}},
    };
    return all;
}

// Types the vault's account into its sign-in and presses Unlock.
bool signInToVault(QWidget &window, QWidget *passwordField, QString &failure)
{
    const VaultAccount &account = vaultAccount();
    if (account.masterPassword.isEmpty()) {
        failure = u"no vault account is known to type"_qs;
        return false;
    }
    if (auto *email = qobject_cast<QLineEdit *>(shownNamed(window, u"loginEmail"_qs));
        email && email->text() != account.email) {
        email->setFocus(Qt::MouseFocusReason);
        email->selectAll();
        QTest::keyClicks(email, account.email);
    }
    passwordField->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(passwordField, account.masterPassword);
    QWidget *unlock = shownNamed(window, u"loginSubmit"_qs);
    if (!unlock || !unlock->isEnabled()) {
        failure = u"the vault's sign-in has no Unlock to press"_qs;
        return false;
    }
    clickAsUser(unlock, unlock->rect().center());
    // The key derivation runs off the UI thread: bounded as a load is.
    if (!waitUntil([&] { return shownNamed(window, u"loginPassword"_qs) == nullptr; }, kLoadBound)) {
        failure = u"the vault did not open with its master password"_qs;
        return false;
    }
    return true;
}

} // namespace

bool bringAbout(PluggableApp &shell, QWidget &window, const char *need, QString *why)
{
    QString ignored;
    QString &failure = why ? *why : ignored;
    const auto known = std::find_if(needs().begin(), needs().end(),
                                    [&](const Need &n) { return QByteArrayView(n.name) == need; });
    if (known == needs().end()) {
        failure = u"nothing brings about "_qs + QString::fromUtf8(need);
        return false;
    }
    const QString route = routeOfEntry(shell, QString::fromUtf8(known->entry));
    if (route.isEmpty()) {
        failure = u"no entry "_qs + QString::fromUtf8(known->entry);
        return false;
    }
    shell.router().go(route);
    QStringList looked{known->done};
    for (const NeedStep &step : known->steps)
        looked << step.shown;
    // Each step shows what comes next; a few rounds reach the need from any
    // state its page is in.
    for (int round = 0; round <= known->steps.size() + 1; ++round) {
        QString shown;
        QWidget *control = nullptr;
        if (!waitUntil([&] { return (control = shownOneOf(window, looked, &shown)) != nullptr; })) {
            failure = QString::fromUtf8(need) + u": its page shows none of "_qs + looked.join(u", "_qs);
            return false;
        }
        if (shown == known->done)
            return true;
        const NeedStep &step = *std::find_if(known->steps.begin(), known->steps.end(),
                                             [&](const NeedStep &s) { return s.shown == shown; });
        if (step.signIn) {
            if (!signInToVault(window, control, failure))
                return false;
        } else {
            const QPointer<QWidget> clicked(control);
            clickAsUser(control, clickPointOfStep(control, shown));
            // What the click showed takes the control's place; a back button
            // may stay (back from an entry to the entries): the next round
            // looks again, and the rounds are bounded.
            (void)waitUntil(
                [&] {
                    QString next;
                    return !clicked || shownOneOf(window, looked, &next) != clicked;
                },
                std::chrono::seconds(2));
        }
    }
    failure = QString::fromUtf8(need) + u": not reached"_qs;
    return false;
}

void knowVaultAccount(const QString &email, const QString &masterPassword)
{
    vaultAccount() = {email, masterPassword};
}

QWidget *openByWay(PluggableApp &shell, QWidget &window, PaintLog &paints, const PageWay &way, QString *why,
                   ControlWait controlWait, const std::function<void()> &beforeLastStep)
{
    const QStringList steps = halvo_pluggable_ui::pageWaySteps(way);
    const auto lastStepComes = [&] {
        if (beforeLastStep)
            beforeLastStep();
    };
    QString ignored;
    QString &failure = why ? *why : ignored;
    if (way.narrow && window.size() != QSize(800, 600)) {
        window.resize(800, 600);
        if (!waitUntil([&] { return window.size() == QSize(800, 600); })) {
            failure = u"the window did not take 800 x 600"_qs;
            return nullptr;
        }
    }
    if (way.needs && !bringAbout(shell, window, way.needs, &failure))
        return nullptr;
    const QString from = QString::fromUtf8(way.from);
    quint64 mark = paints.mark();
    if (from.startsWith(u"page:")) {
        const QString page = from.mid(5);
        // The page by its shortest way: from an entry before one from a page
        // (never from itself).
        // (A dialog opened from a dialog starts at that dialog's way.)
        const QList<PageWay> ways = halvo_pluggable_ui::pageWays() + halvo_pluggable_ui::dialogWays();
        const auto leadsThere = [&](const PageWay &w, bool fromEntry) {
            const QString start = QString::fromUtf8(w.from);
            return QString::fromUtf8(w.page) == page && start != from && start.startsWith(u"page:") != fromEntry;
        };
        auto before = std::find_if(ways.begin(), ways.end(), [&](const PageWay &w) { return leadsThere(w, true); });
        if (before == ways.end())
            before = std::find_if(ways.begin(), ways.end(), [&](const PageWay &w) { return leadsThere(w, false); });
        if (before == ways.end()) {
            failure = u"no way leads to "_qs + page;
            return nullptr;
        }
        if (!openByWay(shell, window, paints, *before, &failure, controlWait))
            return nullptr;
    } else if (from == u"anywhere") {
        failure = u"it opens by itself, at no click of a user's"_qs;
        return nullptr;
    } else if (from.startsWith(u"header:")) {
        // The header stands over the pages of the rail.
        if (!shownNamed(window, u"headerQuickActions"_qs))
            shell.router().go(routeOfEntry(shell, u"goals"_qs));
        QWidget *header = nullptr;
        if (!waitUntil([&] { return (header = shownNamed(window, u"headerQuickActions"_qs)) != nullptr; })) {
            failure = u"no header"_qs;
            return nullptr;
        }
        if (steps.isEmpty())
            lastStepComes();
        QMetaObject::invokeMethod(header, "choose", Q_ARG(QString, from.mid(7)));
    } else {
        const QString route = routeOfEntry(shell, from);
        if (route.isEmpty()) {
            failure = u"no entry "_qs + from;
            return nullptr;
        }
        if (shell.router().path() == route)
            mark = 0;
        if (steps.isEmpty())
            lastStepComes();
        shell.router().go(route);
    }
    for (const QString &step : steps) {
        const qsizetype menuAt = step.indexOf(u'>');
        const qsizetype tabAt = step.indexOf(u'#');
        const QString name = step.left(menuAt >= 0 ? menuAt : tabAt >= 0 ? tabAt : step.size());
        QWidget *control = nullptr;
        QPoint at;
        std::chrono::milliseconds bound = kLoadBound;
        if (controlWait == ControlWait::untilSettled) {
            // The page the way starts on: the one opened by its own way, or
            // the entry's.
            QWidget *on = from.startsWith(u"page:") ? pushedPageNamed(shell, window, from.mid(5)) : shell.currentPage();
            if (const QString unsettled = on ? waitSettled(on, paints, mark) : u"no page"_qs; !unsettled.isEmpty()) {
                failure = u"the page did not settle: "_qs + unsettled;
                return nullptr;
            }
            // Painted where it stands within a few frames, or not there.
            bound = std::chrono::seconds(2);
        }
        if (!waitUntil([&] {
                control = shownNamed(window, name);
                if (!control || !control->isEnabled())
                    return false;
                if (!paints.paintedAfter(control, mark)) {
                    // Below what a scrolled list shows, it is not painted
                    // until scrolled to, as a user scrolls to it.
                    if (control->visibleRegion().isEmpty())
                        scrollTo(control);
                    return false;
                }
                at = clickPointOfStep(control, step);
                if (control->visibleRegion().contains(at))
                    return true;
                // Below or beside what a scrolled list shows: scrolled to, as
                // a user scrolls before the click.
                scrollTo(control);
                return false;
            }, bound)) {
            failure = u"no control "_qs + name + u" shown"_qs;
            return nullptr;
        }
        mark = paints.mark();
        if (&step == &steps.last()) {
            // What runs before the last step may turn the event loop: the
            // page may have drawn its control anew meanwhile.
            const QPointer<QWidget> held(control);
            lastStepComes();
            if (!held || !held->isVisible()) {
                control = shownNamed(window, name);
                if (!control) {
                    failure = u"no control "_qs + name + u" shown once the way's loads ended"_qs;
                    return nullptr;
                }
                at = clickPointOfStep(control, step);
            }
        }
        if (menuAt < 0) {
            clickAsUser(control, at);
            continue;
        }
        // The entry of the button's menu (a click would hold the walk in the
        // menu's own loop): its own menu or one it pops up.
        const QString entry = step.mid(menuAt + 1);
        auto *button = qobject_cast<QToolButton *>(control);
        QAction *action = control->findChild<QAction *>(entry);
        if (!action && button && button->menu())
            action = button->menu()->findChild<QAction *>(entry);
        if (!action) {
            failure = u"no entry "_qs + step;
            return nullptr;
        }
        action->trigger();
    }
    QWidget *page = nullptr;
    if (!waitUntil([&] { return (page = pushedPageNamed(shell, window, QString::fromUtf8(way.page))) != nullptr; })) {
        failure = u"the page did not open"_qs;
        return nullptr;
    }
    return page;
}

const QStringList &waysTheStandInDoesNotReach()
{
    static const QStringList unreached{
    };
    return unreached;
}

const QStringList &dialogsTheStandInDoesNotReach()
{
    static const QStringList unreached{
        // The platform's file dialog, which the tests' platform answers
        // without a window.
        u"fileDialog"_qs,
        // The map's nodes are drawn on its canvas, with no control of their
        // own to click.
        u"navMapDetailDrawer"_qs,
    };
    return unreached;
}

} // namespace testing
