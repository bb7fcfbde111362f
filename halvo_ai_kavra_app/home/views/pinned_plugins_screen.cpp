/*
 * Lets the user pin and unpin plugins from a fixed list, with the stored pins as the only source
 * for what the switches show. load() reads them into m_pinned and showPins() builds one row per
 * candidate; if reading fails, showReadFailure() offers another try instead of switches. A click
 * puts the switch back to the stored state and runs toggle() under m_flips, which stores the
 * change and then calls load() again. The page can be closed during a wait, so the coroutines hold
 * a QPointer to it and check that before they draw.
 */
#include "halvo_ai_kavra_app/home/views/pinned_plugins_screen.h"

#include "halvo_ai_kavra_app/home/views/home_style.h"
#include "halvo_ai_kavra_app/preferences/services/pinned_plugins_service.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QTimer>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::MaterialIcon;

// The order here is the order of the rows. Ids are compared whole with the stored pins, including
// the part before the slash where there is one, and they must be unique because the switches are
// found by them. A stored pin whose id is not listed gets no row.
const QList<PinCandidate> &pinCandidates()
{
    // Built once at the first call; callers share the same list and may keep the reference.
    static const QList<PinCandidate> candidates{
        {u"active-workstreams"_qs, u"Active Workstreams"_qs, MaterialIcon("work_outline")},
        {u"user-management"_qs, u"Benutzer"_qs, MaterialIcon("group")},
        {u"kavra-voice"_qs, u"Voice"_qs, MaterialIcon("mic")},
        {u"kavra-recording"_qs, u"Record"_qs, MaterialIcon("fiber_manual_record")},
        {u"kavra-strategy-studio"_qs, u"Strategy Studio"_qs, MaterialIcon("hub")},
        {u"webview-capture"_qs, u"Web Capture"_qs, MaterialIcon("add_a_photo")},
        {u"kavra-settings"_qs, u"Settings"_qs, MaterialIcon("settings")},
        {u"driving-mode"_qs, u"Autofahr-Modus"_qs, MaterialIcon("directions_car")},
        {u"kavra-account"_qs, u"Mein Account"_qs, MaterialIcon("account_circle")},
        {u"last-interactions"_qs, u"Last Interactions"_qs, MaterialIcon("history")},
        {u"kavra-previews"_qs, u"Previews"_qs, MaterialIcon("preview")},
        {u"todos"_qs, u"Todos"_qs, MaterialIcon("check_circle_outline")},
        {u"knowhow"_qs, u"Knowhow"_qs, MaterialIcon("menu_book")},
        {u"concepts"_qs, u"Concepts"_qs, MaterialIcon("lightbulb")},
        {u"artifacts"_qs, u"Artifacts"_qs, MaterialIcon("inventory_2")},
        {u"goals"_qs, u"Goals"_qs, MaterialIcon("flag")},
        {u"pwd-agent-vault"_qs, u"Agent Vault"_qs, MaterialIcon("verified_user")},
        {u"velmora.infrastructure.halvo_ai_kavra_app/kavra-machines"_qs, u"Machines"_qs,
         MaterialIcon("computer")},
        {u"velmora.infrastructure.halvo_attention/attention-inbox"_qs, u"Attention Inbox"_qs,
         MaterialIcon("notifications")},
        {u"velmora.infrastructure.halvo_log_admin/log-browser"_qs, u"Logs"_qs, MaterialIcon("receipt_long")},
        {u"velmora.infrastructure.halvo_feedback_dashboard/fb-reports"_qs, u"Feedback Inbox"_qs,
         MaterialIcon("feedback")},
        {u"velmora.infrastructure.halvo_ai_gateway/gw-dashboard"_qs, u"Gateway"_qs, MaterialIcon("cell_tower")},
        {u"velmora.infrastructure.halvo_pwd_manager/pwd-vaults"_qs, u"Pwd Vaults"_qs, MaterialIcon("lock_outline")},
        {u"velmora.infrastructure.halvo_pwd_manager/pwd-generator"_qs, u"Pwd Generator"_qs,
         MaterialIcon("password")},
        {u"velmora.infrastructure.halvo_chat_test_worker/chat-test-definitions"_qs, u"Chat Test"_qs,
         MaterialIcon("chat")},
    };
    return candidates;
}

// The service is held by reference, so it must outlive the page. The spinner stands in the column
// until the first load() has an answer.
PinnedPluginsScreen::PinnedPluginsScreen(PinnedPluginsService &pins, QWidget *parent)
    : QWidget(parent)
    , m_pins(pins)
    , m_flips(new halvo_pluggable_ui::SubmitGuard(this))
{
    setObjectName(u"pinnedPluginsScreen"_qs);
    halvo_pluggable_ui::setUpPage(this, u"Home: Pinned Plugins"_qs);
    // An English page wherever it is opened from (Home, Settings): its
    // failures and the kit's questions over it follow.
    halvo_pluggable_ui::setPageLanguage(this, halvo_pluggable_ui::PageLanguage::english);
    m_bodyLayout = addHomeScrollBody(this, m_body, QMargins(16, 12, 16, 16), true);
    addHomeCentered(m_bodyLayout, homeSpinner(m_body));
    // Once the page is placed, so that its words are in the language of the
    // page it was opened from.
    QTimer::singleShot(0, this, [this] { load(); });
}

// Finds the switch by the object name that showPins() gives it. Answers null for an unknown id,
// and also while the spinner or the read failure is showing. Each redraw makes new switches, so
// the pointer should not be kept.
QCheckBox *PinnedPluginsScreen::switchFor(const QString &id) const
{
    return m_body->findChild<QCheckBox *>(u"pinSwitch:"_qs + id);
}

// Reads the stored pins and redraws the page with them. Runs after the page opens, from the button
// that reads again, and after a change went through.
QCoro::Task<void> PinnedPluginsScreen::load()
{
    QPointer self(this);
    QStringList ids;
    try {
        ids = co_await m_pins.getAll();
    } catch (...) {
        // No switches over pins that are not the user's: the failure is
        // said, with a way to read again.
        const QString text = halvo_log::reportedFailure(
            u"kavra_app.pinned_plugins"_qs, {},
            self ? halvo_pluggable_ui::screenLanguage(self) : platform::Language::german);
        // The text above is fetched even when the page has closed meanwhile, with German as the
        // language then; only the display needs the page.
        if (self)
            self->showReadFailure(text);
        co_return;
    }
    if (!self)
        co_return;
    // From here on the pins are known. An empty list means that nothing is pinned, which differs
    // from an unset m_pinned, where the pins could not be read.
    m_pinned = ids;
    showPins();
}

void PinnedPluginsScreen::showReadFailure(const QString &text)
{
    // Pins from an earlier read no longer count once a read has failed, so pack of old values must
    // not decide what a later click does.
    m_pinned.reset();
    clearHomeLayout(m_bodyLayout);
    auto *said = homeSmallLabel(text, halvo_pluggable_ui::shellScheme().error, m_body, true);
    said->setObjectName(u"pinsReadFailure"_qs);
    m_bodyLayout->addWidget(said);
    auto *again = new QPushButton(
        halvo_pluggable_ui::inScreenLanguage(this, u"Erneut lesen"_qs, u"Read again"_qs), m_body);
    again->setObjectName(u"pinsReadAgain"_qs);
    // Puts the spinner back first, so the page shows that it is reading, and then takes the same
    // path as the first load.
    connect(again, &QPushButton::clicked, this, [this] {
        clearHomeLayout(m_bodyLayout);
        addHomeCentered(m_bodyLayout, homeSpinner(m_body));
        halvo_log::runDetached(load());
    });
    m_bodyLayout->addWidget(again, 0, Qt::AlignLeft);
    m_bodyLayout->addStretch(1);
    // Emitted for this display as well, so the signal means that the page was drawn, not that pins
    // were read.
    emit pinsShown();
}

// Stores one change and reads the pins again. The id is taken by value because the coroutine
// outlives the call that started it. A failed change leaves m_pinned and the rows alone.
QCoro::Task<void> PinnedPluginsScreen::toggle(QString id)
{
    QPointer self(this);
    // The lambdas below use this pointer instead of `this`, so they do not depend on the page
    // still being open.
    PinnedPluginsService *pins = &m_pins;
    const bool pinning = !(m_pinned && m_pinned->contains(id));
    // A change whose answer did not come: the next one, from this page or
    // one opened again, reads the stored pins first and says what it found.
    halvo_pluggable_ui::DecideOnce decision(this, u"plugin pins"_qs, id);
    // Answers whether an earlier change did arrive, by comparing the stored state with what was
    // decided then. Stored and "pin" agree, and so do not stored and "unpin"; not stored and "pin"
    // means that it did not arrive.
    decision.lookingUp([pins, id](const halvo_pluggable_ui::DecideOnce::Earlier &earlier) -> QCoro::Task<bool> {
        co_return (co_await pins->storedPinned(id)) == (earlier.decided == u"pin");
    });
    halvo_pluggable_ui::DecideOnce::Outcome outcome;
    // A failure to store leaves the switches as they were, and is said.
    try {
        // The service's toggle() is given no direction, only the id; the word "pin" or "unpin" is
        // what the lookup above compares against later.
        outcome = co_await decision.run(pinning ? u"pin"_qs : u"unpin"_qs, [pins, id] { return pins->toggle(id); });
    } catch (...) {
        const QString text =
            halvo_log::reportedFailure(u"kavra_app.pinned_plugins"_qs, u"The pin was not stored."_qs,
                                       platform::Language::english);
        if (self)
            halvo_pluggable_ui::MessageBar::showFailure(self, text);
        co_return;
    }
    if (!self)
        co_return;
    // Here the stored pins already held the earlier change, so the user is told which state was
    // found.
    if (outcome.result == halvo_pluggable_ui::DecideOnce::Result::foundDone)
        halvo_pluggable_ui::MessageBar::show(
            self, halvo_pluggable_ui::inScreenLanguage(
                      self,
                      outcome.found == u"pin" ? u"Das vorige Anheften war angekommen; es ist angeheftet."_qs
                                              : u"Das vorige Lösen war angekommen; es ist nicht mehr angeheftet."_qs,
                      outcome.found == u"pin" ? u"The earlier change had arrived: it is pinned."_qs
                                              : u"The earlier change had arrived: it is no longer pinned."_qs));
    // The pins are read back rather than changed in m_pinned, so the switches show what the
    // service holds.
    co_await load();
}

// Rebuilds the page from m_pinned: a note, one row per candidate and a closing remark. The rows
// are made anew each time, which also clears a row's note about a change under way.
void PinnedPluginsScreen::showPins()
{
    const auto &scheme = halvo_pluggable_ui::shellScheme();
    clearHomeLayout(m_bodyLayout);
    m_bodyLayout->addWidget(homeSmallLabel(
        halvo_pluggable_ui::inScreenLanguage(this,
                                             u"Pinned Plugins erscheinen oben auf der Home-Seite in der WICHTIG-Gruppe. Operator-Reihenfolge wird beibehalten."_qs,
                                             u"Pinned plugins appear at the top of the home page, in the IMPORTANT group, in the operator's order."_qs),
        scheme.outline, m_body, true));
    QFont mono(u"Menlo"_qs);
    // Where Menlo is not installed, the hint lets Qt choose another fixed-width font.
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(10);
    for (const PinCandidate &candidate : pinCandidates()) {
        auto *row = new QWidget(m_body);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(16);
        auto *icon = new QLabel(halvo_pluggable_ui::materialIconText(candidate.icon), row);
        icon->setFont(halvo_pluggable_ui::materialIconFont(24));
        line->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *title = new QLabel(candidate.label, row);
        title->setTextFormat(Qt::PlainText);
        auto *subtitle = homeSmallLabel(candidate.id, scheme.outline, row);
        subtitle->setFont(mono);
        // The ignored width lets a long id be cut off instead of widening the row; the minimum
        // keeps some of it visible.
        subtitle->setMinimumWidth(40);
        subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        auto *toggleSwitch = new QCheckBox(row);
        toggleSwitch->setObjectName(u"pinSwitch:"_qs + candidate.id);
        toggleSwitch->setAccessibleName(candidate.label);
        toggleSwitch->setChecked(m_pinned && m_pinned->contains(candidate.id));
        m_flips->addControl(toggleSwitch);
        // clicked() comes from the user and not from setChecked(), so setting the state here or
        // while building the row does not start another change. The row is held by a QPointer
        // because a redraw can delete it first.
        connect(toggleSwitch, &QCheckBox::clicked, this,
                [this, toggleSwitch, line, row = QPointer<QWidget>(row), id = candidate.id] {
            // The switch shows the stored state, not the click; beside it the
            // row says that its change is on its way until its answer.
            const bool pinned = m_pinned && m_pinned->contains(id);
            // The check box has already flipped by the time this runs, so it is put back until the
            // change is stored and load() draws the new state.
            toggleSwitch->setChecked(pinned);
            m_flips->run([this, id, line, row, pinned]() -> QCoro::Task<void> {
                QPointer<QLabel> underway;
                // `line` is the row's layout and goes with it, so it may be used only while the
                // row exists.
                if (row) {
                    underway = homeSmallLabel(pinned ? u"wird gelöst …"_qs : u"wird angeheftet …"_qs,
                                              halvo_pluggable_ui::shellScheme().outline, row);
                    underway->setObjectName(u"pinUnderway"_qs);
                    // The switch is the last item, so the note goes in just before it: with icon,
                    // texts and switch the count is 3 and the note lands at index 2.
                    line->insertWidget(line->count() - 1, underway);
                }
                co_await toggle(id);
                // After a stored change load() has normally rebuilt the rows and the note is gone
                // with them; after a failure the row is still there and the note has to be removed
                // here.
                if (underway)
                    underway->deleteLater();
            });
        });
        line->addWidget(toggleSwitch);
        m_bodyLayout->addWidget(row);
    }
    auto *closing = homeSmallLabel(
        halvo_pluggable_ui::inScreenLanguage(this,
                                             u"Die feste Kandidatenliste wird durch die zur Laufzeit verfügbaren Plugins ersetzt; bis dahin kommen neue Plugins von Hand in diese Liste."_qs,
                                             u"The fixed list of candidates gives way to the plugins available at run time; until then, new plugins are added to it by hand."_qs),
        scheme.outline, m_body, true);
    QFont italic = closing->font();
    italic.setItalic(true);
    closing->setFont(italic);
    m_bodyLayout->addWidget(closing);
    // Takes up the spare height, so the rows stay together at the top on a tall window.
    m_bodyLayout->addStretch(1);
    emit pinsShown();
}

} // namespace halvo_ai_kavra_app
