// Every page of the client whole at every window size: each page of the
// rail and of the header and a detail page of each list, with the stand-in's
// data and a conversation in the chat, at 800 x 600, 1024 x 768, 1152 x 864,
// 1280 x 800, 1366 x 768 and 1920 x 1080 with the rail extended and
// collapsed and the chat panel reduced and full, the conversation scrolled
// through bubble by bubble; then, rail extended and chat full, the window shrunk
// step by step from 1366 to 800 wide through each width where the shell
// changes its arrangement and a pixel either side. Each look is checked by
// the layout audit (testing/layout_audit.h), as it stands and with a
// message shown. Every dialog and sheet the client opens is audited too, as
// it opens, filled in and with its longest message, at 800 x 600,
// 1366 x 768 and 1920 x 1080, and at the first two at a scale of 1.5. Each
// look stands on a screen of its size.
//
// The program is run in shards (HALVO_TEST_SHARD="<index>/<count>",
// one ctest entry each): a shard audits every count-th page.
#include "halvo_ai_kavra_app/settings/views/account_screen.h"
#include "halvo_ai_kavra_app/agents/views/screen_agent_documents_tab.h"
#include "halvo_ai_kavra_app/startup/tests/own_records.h"
#include "halvo_ai_kavra_app/auth/halvo_auth_gate.h"
#include "halvo_ai_kavra_app/home/views/header_buttons.h"
#include "halvo_ai_kavra_app/startup/app_entry.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_ai_kavra_app/artifacts/views/artifacts_dialogs.h"
#include "halvo_ai_kavra_app/settings/views/vault_picker_sheet.h"
#include "halvo_ai_kavra_app/voice/views/pending_voice_items_screen.h"
#include "halvo_ai_kavra_app/voice/views/recording_screen.h"
#include "halvo_ai_kavra_app/voice/views/transcript_history_sheet.h"
#include "kavra_admin/views/tmux_overlay_sheet.h"
#include "gateway_admin/views/approve_dialog.h"
#include "gateway_admin/views/gateway_view_helpers.h"
#include "kavra_admin/views/scheduler_view.h"
#include "kavra_admin/views/tmux_style_sheet.h"
#include "platform/linux/qt_date_time_picker.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_feedback/views/feedback_comment_dialog.h"
#include "halvo_feedback/views/feedback_login_dialog.h"
#include "halvo_feedback/views/halvo_feedback_overlay.h"
#include "halvo_feedback/longpress/long_press_feedback_sheet.h"
#include "halvo_feedback/state/feedback_session.h"
#include "halvo_log_views/views/error_dialog.h"
#include "halvo_log_views/views/failure_notice.h"
#include "halvo_pwd_manager/views/password_generator_dialog.h"
#include "halvo_pwd_manager/views/change_password_dialog.h"
#include "halvo_pwd_manager/views/entry_form.h"
#include "halvo_pwd_manager/views/pwd_settings_page.h"
#include "halvo_pwd_manager/state/pwd_auth_controller.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"
#include "halvo_pwd_manager/views/vault_dialog_parts.h"
#include "grants_admin/views/grant_create_dialog.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/views/chat/chat_attachment_views.h"
#include "halvo_pluggable_ui/core/shell_layout.h"
#include "halvo_pluggable_ui/plugins/navigation_item.h"
#include "halvo_pluggable_ui/plugins/ui_plugin_registry.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/kit/chip_strip.h"
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/shell/pluggable_shell.h"
#include "halvo_pwd_manager/crypto/crypto_service.h"
#include "log_admin/state/log_connection_manager.h"
#include "platform/fakes/fake_platform.h"
#include "testing/shell_walk.h"
#include "testing/closing_ways.h"
#include "testing/detail_pages.h"
#include "testing/layout_audit.h"
#include "testing/layout_probe.h"
#include "testing/page_state.h"
#include "testing/page_ways.h"
#include "testing/run_task.h"
#include "testing/screen_sizes.h"
#include "testing/stand_in/stand_in_services.h"

#include <qcoro/qcorosignal.h>
#include <QTimer>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>
#include <QHeaderView>
#include <QTreeWidget>
#include <QDialogButtonBox>
#include <QValidator>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMap>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QScrollBar>
#include <QSlider>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

using namespace halvo_ai_kavra_app;
using halvo_ai_kavra_app::tests::keepOwnRecords;
using halvo_pluggable_ui::PluggableApp;
using testing::waitUntil;

namespace {


// A finding by page (the finding's place: route, "header ..." or "detail of
// ...", whole; "*" for a finding of the shell's chat panel, which stands
// beside every page) and a part of the finding.
struct KnownFinding
{
    const char *page;
    const char *finding;
};

constexpr const char *kEveryPage = "*";

// A note that the coordinator holds while the audit looks at its dialog.
const QString kHeldNote = u"Notiz, die noch gesendet wird: Protokolle des Rechenzentrums Nord"_qs;

// What the audit found that is not mended yet. The audit fails on an entry
// it no longer finds: delete it once it is mended.
const std::vector<KnownFinding> kOpenFindings{
    // The feedback controls' dot keeps its place from before the screen's
    // scale changed, over a sheet's controls, until the window is laid out
    // anew.
    {"dialog interaction detail", "floating control covers: feedbackTriggerDot lies on"},
};

// Which pages this process audits: the shard's index and the count of
// shards, from HALVO_TEST_SHARD ("1/4"); all without it.
struct Shard
{
    int index = 0;
    int count = 1;
};

Shard shard()
{
    static const Shard mine = [] {
        Shard read;
        const QStringList parts = qEnvironmentVariable("HALVO_TEST_SHARD").split(u'/');
        bool indexOk = false;
        bool countOk = false;
        if (parts.size() == 2) {
            read.index = parts[0].toInt(&indexOk);
            read.count = parts[1].toInt(&countOk);
        }
        if (!indexOk || !countOk || read.count < 1 || read.index < 0 || read.index >= read.count)
            read = {};
        return read;
    }();
    return mine;
}

// Pages are dealt to the shards in turn by their place in the walk.
bool inThisShard(int ordinal)
{
    return ordinal % shard().count == shard().index;
}

// Every place of the walk, every place this process audited in a test that
// passed, and the open findings that showed in them: an open finding of a
// place audited here (of every page: of any place audited here) that did not
// show is mended, one of a place that no test walks names nothing.
QSet<QString> placesOfTheWalk;
QSet<QString> placesAudited;
QSet<const KnownFinding *> openFindingsSeen;
int auditsRun = 0;

bool matches(const KnownFinding &known, const QString &place, const QString &finding)
{
    const QString page = QString::fromUtf8(known.page);
    return (page == QLatin1StringView(kEveryPage) || place == page)
           && finding.contains(QString::fromUtf8(known.finding));
}

void addOnce(QStringList &into, const QStringList &more)
{
    for (const QString &finding : more) {
        if (!into.contains(finding))
            into << finding;
    }
}

// The window audited as it stands and while a message shows over `page`, as
// a page shows one after an action: every finding of both is kept, and the
// message stands clear of the page's controls.
// With `part`, only it (a sheet's panel) and what floats over the window are
// looked at.
QStringList auditWithMessage(QWidget *window, QWidget *page, QWidget *part = nullptr)
{
    // A conversation whose bubbles take their height from their width lays
    // itself out over a few turns of the event loop, each level on an event
    // of its own: the look is taken once it holds from one turn to the next
    // (a lasting fault holds), or as it stands after the bound, which is
    // then a finding of its own.
    QStringList found = testing::auditLayout(window, part);
    const bool held = waitUntil(
        [&] {
            const QStringList before = found;
            QApplication::processEvents();
            found = testing::auditLayout(window, part);
            return found == before;
        },
        std::chrono::seconds(3));
    if (!held)
        found << u"laid out anew at every turn for 3 s"_qs;
    QPointer<halvo_pluggable_ui::MessageBar> message =
        halvo_pluggable_ui::MessageBar::show(page, u"Post 2 gestartet …"_qs, std::chrono::minutes(1));
    QApplication::processEvents();
    if (!waitUntil([&] { return testing::laidOut(window); }, std::chrono::seconds(3)))
        found << u"not laid out within 3 s of a message"_qs;
    // A page may still be laying itself out when the message comes, which
    // on a busy machine may take a few turns of the event loop: what the
    // audit finds is taken once it holds from one turn to the next and no
    // longer shows the message over a control, or as it stands after the
    // bound (its findings say what it shows then).
    QStringList withMessage = testing::auditLayout(window, part);
    const bool settled = waitUntil(
        [&] {
            const QStringList before = withMessage;
            withMessage = testing::auditLayout(window, part);
            return withMessage == before && !withMessage.join(u'\n').contains(u"message covers: "_qs);
        },
        std::chrono::seconds(3));
    if (!settled && !withMessage.join(u'\n').contains(u"message covers: "_qs))
        withMessage << u"laid out anew at every turn for 3 s with a message"_qs;
    addOnce(found, withMessage);
    delete message;
    QApplication::processEvents();
    return found;
}

// Pictures are written with zlib's quickest compression (a quality of 80
// is PNG's level 1): the audit writes some hundred a run, and the default
// level cost about a twentieth of its processor time.
constexpr int kQuickPng = 80;

// Pictures of every look are drawn where HALVO_LAYOUT_PICTURES is set, for
// a review of the looks; otherwise only of a look with findings, which is
// what a failed run is read with.
bool keepEveryPicture()
{
    static const bool keep = qEnvironmentVariableIsSet("HALVO_LAYOUT_PICTURES");
    return keep;
}

// A task whose answer nobody waits for: a dialog that it opens is audited
// and closed.
template <typename T>
QCoro::Task<void> answerDropped(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// A state of a dialog or sheet: how to bring it there from the one before.
struct DialogState
{
    QString name;
    std::function<void()> enter;
};

// Whether a state shows a message that the state before did not: what the
// dialog says to its checks, a refusal, a warning, its longest message.
bool showsAMessage(const DialogState &state)
{
    for (const QString &start : {u"with its checks"_qs, u"with its message"_qs, u"with its longest message"_qs,
                                 u"refusing"_qs, u"over plain http"_qs, u"while it sends"_qs}) {
        if (state.name.startsWith(start))
            return true;
    }
    return false;
}

// While set, every stand-in service refuses a request that would change
// something: a form's submit pressed to see its checks creates nothing.
bool refusingChanges = false;

// The stand-in services of the audit: started once, as they take long.
testing::StandInServices *standInServices = nullptr;

void refuseChanges(testing::StandInServices &services, bool refuse)
{
    static bool scripted = false;
    if (!scripted) {
        scripted = true;
        const auto changes = [](const testing::RecordedRequest &request) {
            return refusingChanges && request.method != u"GET" && !request.path.contains(u"login")
                   && !request.path.contains(u"token");
        };
        const testing::ScriptedReply refused =
            testing::ScriptedReply::json(R"({"error":"the tenant accepts no changes today"})", 422);
        for (testing::FakeHttpService *service :
             {&services.auth().http(), &services.coordinator().http(), &services.gateway().http(),
              &services.chatTest().http(), &services.vault().http(), &services.attention().http(),
              &services.feedback().http(), &services.ttsCache().http()})
            service->failWhere(changes, refused);
    }
    refusingChanges = refuse;
}

// The button that submits `form`: one named so (a smart form's, a page
// bar's action over a page: in `bar`), else its dialog button that accepts,
// else its default button; null where it has none.
QAbstractButton *submitOf(QWidget *form, QWidget *bar = nullptr)
{
    static const QRegularExpression submits(u"(Submit|Save|Create|Send)(Action|Button)?$"_qs);
    for (QWidget *holder : {form, bar}) {
        if (!holder)
            continue;
        for (QAbstractButton *button : holder->findChildren<QAbstractButton *>()) {
            if (button->isVisible() && submits.match(button->objectName()).hasMatch())
                return button;
        }
    }
    for (QDialogButtonBox *box : form->findChildren<QDialogButtonBox *>()) {
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QDialogButtonBox::AcceptRole && button->isVisible())
                return button;
        }
    }
    for (QPushButton *button : form->findChildren<QPushButton *>()) {
        if (button->isDefault() && button->isVisible())
            return button;
    }
    return nullptr;
}

// Whether `form` holds a field the user fills in that is empty: a form,
// not a question.
bool hasEmptyField(QWidget *form)
{
    for (QWidget *field : form->findChildren<QWidget *>()) {
        if (!field->isVisible() || !field->isEnabled())
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(field); line && !line->isReadOnly() && line->text().isEmpty()
                                                           && !qobject_cast<QAbstractSpinBox *>(line->parentWidget()))
            return true;
        if (auto *plain = qobject_cast<QPlainTextEdit *>(field); plain && !plain->isReadOnly()
                                                                  && plain->toPlainText().isEmpty())
            return true;
    }
    return false;
}

// The labels shown in `widget` with their texts.
QMap<const QLabel *, QString> labelsSaying(QWidget *widget)
{
    QMap<const QLabel *, QString> said;
    for (QLabel *label : widget->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->text().trimmed().isEmpty())
            said.insert(label, label->text());
    }
    return said;
}

// A form's submit pressed with its fields empty, where it has a submit and
// an empty field, with the services refusing every change (a form that
// takes empty fields says its failure instead), until the submit has ended.
// Whether it was pressed; a finding where it did not end.
bool pressSubmitOfEmptyForm(QWidget *form, QWidget *bar, QStringList &found)
{
    QAbstractButton *submit = submitOf(form, bar);
    if (!submit || !submit->isEnabled() || !hasEmptyField(form))
        return false;
    QList<QPointer<halvo_pluggable_ui::SubmitGuard>> guards;
    for (halvo_pluggable_ui::SubmitGuard *guard : form->findChildren<halvo_pluggable_ui::SubmitGuard *>())
        guards << guard;
    refuseChanges(*standInServices, true);
    submit->click();
    if (!waitUntil(
            [&] {
                return std::none_of(guards.cbegin(), guards.cend(), [](const auto &guard) { return guard && guard->isBusy(); });
            },
            testing::kLoadBound))
        found << u"its submit did not end with the services refusing"_qs;
    QApplication::processEvents();
    refuseChanges(*standInServices, false);
    return true;
}

// What a form on a page says to a submit with its fields empty
// (pressSubmitOfEmptyForm): what its checks said under a field goes once
// the user fills the field in (testing::auditStaleFieldMessages).
// Each form whose checks were looked at, with the count of what they said.
QStringList formsChecked;

QStringList auditChecksOfEmptyForm(QWidget *window, QWidget *form, QWidget *bar)
{
    QStringList found;
    const QMap<const QLabel *, QString> before = labelsSaying(form);
    QPointer<QWidget> kept(form);
    if (!pressSubmitOfEmptyForm(form, bar, found) || !kept || !kept->isVisible())
        return found;
    QList<QPointer<QLabel>> newlySaid;
    const QMap<const QLabel *, QString> after = labelsSaying(kept);
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value())
            newlySaid << const_cast<QLabel *>(it.key());
    }
    formsChecked << form->objectName() + u" ("_qs + QString::number(newlySaid.size()) + u" said)"_qs;
    found << testing::auditStaleFieldMessages(window, nullptr, newlySaid);
    // What a form said in a message bar goes with the form, not over the
    // next page the audit looks at.
    for (auto *bar : window->findChildren<halvo_pluggable_ui::MessageBar *>())
        bar->hide();
    return found;
}

// Where each shown control of `dialog` stands: in the coordinates of the
// content it scrolls with where it stands in a scroll area (a form that
// scrolls to its first error has moved nothing), else on the screen, where
// the pointer is (a dialog that grows upwards by a message above its fields
// has moved none of them); and where each such scroll area stands on the
// screen.
QMap<QString, QRect> controlsWhereTheyStand(QWidget *dialog)
{
    QMap<QString, QRect> places;
    const auto key = [](const QWidget *widget) {
        return testing::probeName(widget) + u'@' + QString::number(quintptr(widget), 16);
    };
    for (QWidget *widget : dialog->findChildren<QWidget *>()) {
        if (!testing::probeShown(widget))
            continue;
        if (auto *area = qobject_cast<QScrollArea *>(widget)) {
            places.insert(key(area), QRect(area->mapToGlobal(QPoint()), area->size()));
            continue;
        }
        if (!testing::probeTakesClick(widget))
            continue;
        QWidget *holder = dialog;
        for (QWidget *at = widget->parentWidget(); at && at != dialog; at = at->parentWidget()) {
            auto *area = qobject_cast<QScrollArea *>(at);
            if (area && area->widget() && area->widget()->isAncestorOf(widget)) {
                holder = area->widget();
                break;
            }
        }
        places.insert(key(widget), QRect(holder == dialog ? widget->mapToGlobal(QPoint()) : widget->mapTo(holder, QPoint()),
                                         widget->size()));
    }
    return places;
}

// A dialog (a window of its own) or the panel of a sheet (in its window) in
// each of its states, entered in turn and each audited: no control moves as
// a state shows a message (showsAMessage) where the state before stood; it
// keeps the width it opened at, as what it says wraps instead of widening
// it; it stands on a
// screen of `screen`'s size, the look's, and whole on it (a sheet whole in
// its window). One that shows messages (`withMessage`) is audited in its
// last state with a message shown over it too, as a page is. Findings name the state; a picture of a state
// (with findings, or of each where every picture is asked for) is saved as
// `picture` with the state's name.
QStringList auditDialogStates(QPointer<QWidget> dialog, const QList<DialogState> &states, QSize screen,
                              const QString &picture, bool withMessage = false)
{
    QStringList found;
    QWidget *window = dialog->window();
    QWidget *part = dialog->isWindow() ? nullptr : dialog;
    int opened = -1;
    QMap<QString, QRect> placesBefore;
    // The labels shown with their texts in the state before: what a check
    // shows is what was not.
    QMap<const QLabel *, QString> saidBefore;
    for (const DialogState &state : states) {
        if (state.enter)
            state.enter();
        QApplication::processEvents();
        if (!waitUntil([&] { return testing::laidOut(window); }, std::chrono::seconds(3)))
            found << state.name + u": not laid out within 3 s"_qs;
        QApplication::processEvents();
        if (!dialog)
            break;
        if (!waitUntil([&] { return !dialog || !testing::showsLoading(dialog); }, testing::kLoadBound))
            found << state.name + u": still loading"_qs;
        if (!dialog)
            break;
        // A dialog that grows to what its lines need does so in a turn of
        // the event loop after it is laid out: it is looked at once its size
        // holds from one turn to the next.
        const bool sizeHeld = waitUntil(
            [&] {
                const QSize before = dialog ? dialog->size() : QSize();
                QApplication::processEvents();
                return waitUntil([&] { return testing::laidOut(window); }, std::chrono::seconds(3))
                       && (!dialog || dialog->size() == before);
            },
            std::chrono::seconds(3));
        if (!sizeHeld)
            found << state.name + u": its size did not hold from one turn to the next within 3 s"_qs;
        if (!dialog)
            break;
        // A sheet that slides in rises over a few frames, as many as a busy
        // machine draws: it is looked at once its rise has ended.
        if (part) {
            if (!waitUntil([&] { return !testing::animating(window); }, testing::kLoadBound))
                found << state.name + u": still moving"_qs;
            QApplication::processEvents();
        }
        if (!dialog)
            break;
        QStringList here = testing::auditLayout(window, part);
        here << testing::auditFocusRings(window, part);
        QMap<const QLabel *, QString> said;
        QList<QPointer<QLabel>> newlySaid;
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().trimmed().isEmpty())
                continue;
            said.insert(label, label->text());
            if (saidBefore.value(label) != label->text())
                newlySaid << label;
        }
        saidBefore = said;
        if (state.name.startsWith(u"with its checks") && !newlySaid.isEmpty()) {
            // What the checks said under a field goes as the user edits it.
            here << testing::auditStaleFieldMessages(window, part, newlySaid);
            if (!dialog)
                break;
        }
        const QMap<QString, QRect> places = controlsWhereTheyStand(dialog);
        if (showsAMessage(state)) {
            // Where they stand: a field that narrows for a scroll bar the
            // longer form now needs has not moved from under the pointer.
            QMap<QString, QRect> placed = places;
            for (auto it = placed.begin(); it != placed.end(); ++it) {
                if (const auto before = placesBefore.constFind(it.key()); before != placesBefore.cend())
                    it->setSize(before->size());
            }
            if (const QStringList moved = testing::controlsMoved(placesBefore, placed); !moved.isEmpty())
                here << u"controls move when a message shows: "_qs + moved.join(u"; "_qs);
        }
        placesBefore = places;
        if (opened < 0)
            opened = dialog->width();
        else if (dialog->width() != opened)
            here << u"dialog changes width: "_qs + testing::describeWidget(dialog) + u" opened "_qs
                        + QString::number(opened) + u" px wide, is "_qs + QString::number(dialog->width()) + u" px"_qs;
        const QScreen *on = dialog->screen();
        const auto size = [](QSize of) { return QString::number(of.width()) + u" x "_qs + QString::number(of.height()); };
        if (on->geometry().size() != screen)
            here << u"laid out on another screen: "_qs + testing::describeWidget(dialog) + u" on "_qs
                        + size(on->geometry().size()) + u", the look's is "_qs + size(screen);
        // Where it stands: the window's frame on the screen, the sheet's
        // panel in its window.
        const QRect stands = dialog->isWindow() ? dialog->frameGeometry()
                                                : QRect(dialog->mapTo(window, QPoint(0, 0)), dialog->size());
        const QRect room = dialog->isWindow() ? on->availableGeometry() : window->rect();
        if (!room.contains(stands))
            here << u"dialog beyond its screen: "_qs + testing::describeWidget(dialog) + u" stands at "_qs
                        + QString::number(stands.x()) + u", "_qs + QString::number(stands.y()) + u" "_qs
                        + size(stands.size()) + u", its room "_qs + size(room.size());
        for (const QString &finding : std::as_const(here))
            found << state.name + u": "_qs + finding;
        if (!picture.isEmpty() && (keepEveryPicture() || !here.isEmpty())) {
            const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR) + u"/layout_audit"_qs;
            QDir().mkpath(folder);
            static const QRegularExpression unsafe(u"[^A-Za-z0-9_-]"_qs);
            dialog->grab().save(folder + u'/' + QString(picture + u'_' + state.name).replace(unsafe, u"_"_qs) + u".png"_qs, nullptr, kQuickPng);
        }
    }
    if (withMessage && dialog && !states.isEmpty()) {
        for (const QString &finding : auditWithMessage(window, dialog, part))
            found << states.last().name + u" with a message: "_qs + finding;
    }
    return found;
}

// A look of the window: its size, the rail's state as the user chose it, the
// chat panel full or reduced; pictures are kept of the sizes every page is
// laid out at (where every picture is asked for), and of any look with
// findings.
struct Look
{
    QSize size;
    bool railExtended;
    bool chatFull;
    bool picture = true;
    // The screen the window stands on: a screen of its size but for a window
    // the user made smaller than the screen.
    QSize screen = {};
    // The chat closed: the page with the chat's button.
    bool chatClosed = false;
    // The screen's scale: device pixels per pixel of the layout.
    qreal scale = 1;
    // Whether a focused button's label is checked too (testing::auditFocusRings).
    bool focusRings = false;
    QSize screenSize() const { return screen.isValid() ? screen : size; }
    QString name() const
    {
        return u"%1x%2%5 rail %3 chat %4"_qs.arg(size.width())
            .arg(size.height())
            .arg(railExtended ? u"extended" : u"collapsed",
                 chatClosed ? u"closed" : (chatFull ? u"full" : u"reduced"),
                 scale == 1 ? QString() : u" at scale "_qs + QString::number(scale));
    }
};

// The widths where the shell changes its arrangement with the rail extended
// and the chat full beside the page: the page reaches its least width beside
// the rail and the chat; the rail folds; the page reaches its least width
// beside the folded rail and the chat. The chat moves below the page only
// under the compact breakpoint, narrower than the window's least width.
QList<int> arrangementEdges()
{
    const halvo_pluggable_ui::NavigationConfig rail;
    const halvo_pluggable_ui::ChatPanelConfig chat;
    constexpr int kRailLine = 1;
    const auto leastBeside = [&](int railWidth) {
        return railWidth + kRailLine + int(std::ceil(halvo_pluggable_ui::kContentMinWidth / chat.initialFraction));
    };
    const int folds = rail.extendedRailWidth + kRailLine + halvo_pluggable_ui::kContentMinWidth
                      + halvo_pluggable_ui::kSplitDividerWidth + halvo_pluggable_ui::kChatMinWidth;
    return {leastBeside(rail.extendedRailWidth), folds, leastBeside(rail.railWidth)};
}

// The sizes of the looks at a scale of 2 and of 1.5.
constexpr QSize kScale2Size{1440, 900};
constexpr QSize kScale15Size{1280, 720};

// Every look of a page, in the order taken: the sizes with the rail extended,
// then collapsed, then back to extended at 1366 x 768 with the chat full and
// the running window shrunk from there on its screen, step by step, through
// each edge and a pixel either side of it and 1000 wide, to 800 wide.
QList<Look> pageLooks()
{
    QList<Look> looks{{{1280, 800}, true, false, true, {}, false, 1, true},
                      {{1280, 800}, true, true},    {{1920, 1080}, true, true},
                      {{1920, 1080}, true, false},  {{1152, 864}, true, false},   {{1152, 864}, true, true},
                      {{1024, 768}, true, true},    {{1024, 768}, true, false},   {{800, 600}, true, false},
                      {{800, 600}, true, true},     {{800, 600}, false, true},    {{800, 600}, false, false},
                      {{1024, 768}, false, false},  {{1024, 768}, false, true},   {{1152, 864}, false, true},
                      {{1152, 864}, false, false},  {{1280, 800}, false, false},  {{1280, 800}, false, true},
                      {{1920, 1080}, false, true},  {{1920, 1080}, false, false}, {{1366, 768}, false, false},
                      {{1366, 768}, false, true},   {{1366, 768}, true, false},   {{1366, 768}, true, true}};
    QList<int> widths{1000, 800};
    for (int edge : arrangementEdges())
        widths << edge + 1 << edge << edge - 1;
    std::sort(widths.begin(), widths.end(), std::greater<>());
    for (int width : widths)
        looks << Look{{width, 768}, true, true, false, {1366, 768}};
    // The chat closed where the page has the least room beside its button.
    looks << Look{{800, 600}, true, false, true, {}, true};
    // A screen at a scale of 2 and one at a fractional scale, at sizes no
    // other look takes (2880 x 1800 and 1920 x 1080 device pixels), a
    // focused button's label checked too.
    looks << Look{kScale2Size, true, true, true, {}, false, 2, true}
          << Look{kScale15Size, false, false, true, {}, false, 1.5, true};
    return looks;
}

// The looks the rooms of the shell are checked in.
const Look kWideExtended{{1280, 800}, true, false};
const Look kWideCollapsed{{1280, 800}, false, false};
const Look kSmallExtended{{800, 600}, true, false};
const Look kSmallCollapsed{{800, 600}, false, false};

QString fileName(QString name)
{
    static const QRegularExpression unsafe(u"[^A-Za-z0-9_-]"_qs);
    return name.replace(unsafe, u"_"_qs);
}

// The places of the header's menus: its quick actions and the account.
constexpr int kHeaderPlaces = 6;

// The client signed in to the stand-in, in a window.
class LayoutAudit : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!standInServices)
            standInServices = new testing::StandInServices(
                100, nullptr, int(halvo_pwd_manager::KeyDerivationFloor::kMinIterations));
        testing::knowVaultAccount(testing::StandInServices::demoEmail(), standInServices->demoVaultPassword());
    }
    static void TearDownTestSuite()
    {
        // Only a run of every test of the audit walked every place.
        const ::testing::TestSuite *suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        if (suite && auditsRun == suite->total_test_count()) {
            QStringList stale;
            QStringList nowhere;
            for (const KnownFinding &open : kOpenFindings) {
                const QString page = QString::fromUtf8(open.page);
                const QString line = page + u": "_qs + QString::fromUtf8(open.finding);
                // One of every page shows in each shard's pages.
                const bool everyPage = page == QLatin1StringView(kEveryPage);
                if (!everyPage && !placesOfTheWalk.contains(page))
                    nowhere << line;
                else if ((everyPage ? !placesAudited.isEmpty() : placesAudited.contains(page))
                         && !openFindingsSeen.contains(&open))
                    stale << line;
            }
            EXPECT_TRUE(stale.isEmpty()) << "listed open findings no longer found, delete them:\n"
                                         << stale.join(u'\n').toStdString();
            EXPECT_TRUE(nowhere.isEmpty()) << "listed open findings of no page the audit walks:\n"
                                           << nowhere.join(u'\n').toStdString();
        }
        delete standInServices;
        standInServices = nullptr;
    }

    void SetUp() override
    {
        installationPath = dir.filePath(u"installation.ini"_qs);
        ASSERT_TRUE(standInServices->writeInstallation(installationPath));
        // What this client holds of its own: texts and voice notes from
        // sends that failed, a recording.
        const QString dataFolder = dir.filePath(u"data"_qs);
        ASSERT_NO_FATAL_FAILURE(
            keepOwnRecords(platform, dataFolder, standInServices->demoUserId(), standInServices->operatorKey()));
        startup = std::make_unique<AppStartup>(window, platform.services(),
                                               AppStartup::Options{installationPath, {}, {}, {}, dataFolder});
        window.resize(1280, 800);
        window.show();
        halvo_log::runDetached(startup->run());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitUntil([&] { return startup->gate() && startup->gate()->stage() == GateStage::passwordForm; }));
        QTest::keyClicks(window.findChild<QLineEdit *>(u"authEmail"_qs), testing::StandInServices::demoEmail());
        QTest::keyClicks(window.findChild<QLineEdit *>(u"authPassword"_qs), standInServices->demoPassword());
        QTest::mouseClick(window.findChild<QPushButton *>(u"authSubmit"_qs), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return startup->gate()->stage() == GateStage::authenticated && shell(); }));
        ASSERT_TRUE(waitUntil([&] { return shown<QPlainTextEdit>(u"chatInput"_qs) != nullptr; }));
        ASSERT_NO_FATAL_FAILURE(failASend());
    }

    // The conversation the chat shows on every page: the kinds of bubble
    // that stretch a column: the user's message and an answer, a
    // 400-character word, a long address, a question with options and an
    // attachment. Each page talks in a session of its own.
    static QList<halvo_pluggable_ui::ChatMessage> conversation()
    {
        using halvo_pluggable_ui::ChatMessage;
        using halvo_pluggable_ui::Json;
        const QString word = u"Donaudampfschifffahrtsgesellschaft"_qs.repeated(12).left(400);
        const QString address = u"https://kavra.example.org/api/v1/agents/coordinator-talvik/sessions/"_qs
                                + u"2026-12-16T10-32-10/artifacts/quarterly-report-final-reviewed.pdf?download=1"_qs;
        Json options = Json::array();
        for (const char *label : {"Ja, bitte sofort", "Später erinnern", "Nein, nicht nötig"})
            options.push_back(Json{{"code", label}, {"label", label}});
        Json attachment = Json::object();
        attachment["attachments"] = Json::array(
            {Json{{"url", "https://kavra.example.org/files/Quartalsbericht_2026_Q4_final_freigegeben.pdf"},
                  {"name", "Quartalsbericht_2026_Q4_final_freigegeben.pdf"},
                  {"mime_type", "application/pdf"}}});
        ChatMessage answer = ChatMessage::user(
            u"Alle Agenten laufen; zwei warten auf eine Freigabe, die noch nicht zugestellt wurde."_qs,
            u"layout-audit-2"_qs);
        answer.isUser = false;
        return {
            ChatMessage::user(u"Wie steht es um die Agenten der Flotte?"_qs, u"layout-audit-1"_qs),
            answer,
            ChatMessage::user(word, u"layout-audit-3"_qs),
            ChatMessage::user(u"Der Bericht liegt unter "_qs + address, u"layout-audit-4"_qs),
            ChatMessage::rfv(u"layout-audit-5"_qs, options, u"Soll ich die Freigabe jetzt anfragen?"_qs),
            ChatMessage::user(u"Hier der Bericht"_qs, u"layout-audit-6"_qs, attachment),
        };
    }

    void showConversation()
    {
        using halvo_pluggable_ui::ChatMessage;
        auto &chat = shell()->providers().read(halvo_pluggable_ui::chatProvider);
        const QList<ChatMessage> messages = conversation();
        const auto holds = [&](const QString &id) {
            const auto &shownNow = chat.state().messages;
            return std::any_of(shownNow.begin(), shownNow.end(), [&](const ChatMessage &m) { return m.id == id; });
        };
        // A session given the conversation earlier in this process brings
        // it back from the history.
        static QSet<QString> stored;
        const QString session = chat.state().sessionKey;
        if (stored.contains(session) && waitUntil([&] { return holds(messages.last().id); }, std::chrono::seconds(5)))
            return;
        for (const ChatMessage &message : messages) {
            if (!holds(message.id))
                chat.addMessage(message);
        }
        stored.insert(session);
    }

    // A send the coordinator did not take: the failed-sends banner shows on
    // every page.
    void failASend()
    {
        using halvo_pluggable_ui::ChatMessage;
        auto &chat = shell()->providers().read(halvo_pluggable_ui::chatProvider);
        chat.setMessageHandler(
            [](ChatMessage, halvo_pluggable_ui::UIContext, QString) -> QCoro::Task<std::optional<ChatMessage>> {
                throw std::runtime_error("the coordinator is not reachable");
                co_return std::nullopt;
            });
        halvo_log::runDetached(chat.sendUserMessage(u"Bitte die Freigabe für alle wartenden Agenten erteilen"_qs));
        ASSERT_TRUE(waitUntil([&] { return !chat.state().failedSends.isEmpty() && !chat.state().isProcessing; }));
    }
    void TearDown() override
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top != &window && top->isVisible())
                top->close();
        }
        startup.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        report();
        if (!HasFailure())
            placesAudited.unite(auditedHere);
    }

    PluggableApp *shell() const { return startup->shell(); }

    template <typename T>
    T *shown(const QString &name = {}) const
    {
        return testing::shownIn<T>(window, name);
    }

    QList<halvo_pluggable_ui::NavigationItem> entries() const { return testing::navigationEntries(*shell()); }
    QString routeOf(const QString &id) const { return testing::routeOfEntry(*shell(), id); }

    // The log sessions are those of the picked log server: the first one
    // picked on its page.
    void pickLogServer()
    {
        shell()->router().go(routeOf(u"log-servers"_qs));
        QWidget *server = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (server = shown<QWidget>(u"serverCard"_qs)) != nullptr; }));
        QTest::mouseClick(server, Qt::LeftButton, {}, QPoint(24, 16));
        ASSERT_TRUE(waitUntil([&] { return startup->logConnections()->activeConnection() != nullptr; }));
    }

    // The page pushed last, over the shell or on a navigator of one of its
    // pages, if one is.
    QWidget *topPage() const { return testing::topPushedPage(*shell(), window); }
    void closePages()
    {
        for (auto *navigator : window.findChildren<halvo_pluggable_ui::RootNavigator *>()) {
            while (navigator->canPop())
                navigator->pop();
        }
        EXPECT_TRUE(waitUntil([&] { return topPage() == nullptr; })) << "a pushed page stayed";
    }

    // Waits until the page is painted after `mark`, shows no load running
    // (a live status may keep its ring) and holds its scroll content laid
    // out; a page that does not settle fails, and so does a shown failure.
    void settle(QWidget *page, quint64 mark)
    {
        ASSERT_TRUE(page);
        EXPECT_EQ(testing::waitSettled(page, paints, mark), QString());
        EXPECT_EQ(testing::shownFailures(page), QStringList());
    }

    // The window in the look: its size, the rail's state, the chat panel
    // reduced or full.
    void take(const Look &look)
    {
        const quint64 mark = paints.mark();
        // The window on a screen of the look's size, as a user has it: a
        // dialog sizes and places itself against its screen.
        ASSERT_TRUE(testing::useScreenOfSize(look.screenSize(), look.scale))
            << "no screen of " << look.name().toStdString();
        if (window.pos() != QPoint(0, 0))
            window.move(0, 0);
        // Whether the look changes the window (else nothing is painted anew).
        bool changed = false;
        if (window.size() != look.size) {
            changed = true;
            window.resize(look.size);
            ASSERT_TRUE(waitUntil([&] { return window.size() == look.size; }));
        }
        halvo_pluggable_ui::PluggableShell *frame = shell()->shell();
        ASSERT_TRUE(frame);
        auto &chat = shell()->providers().read(halvo_pluggable_ui::chatProvider);
        auto *toggle = shown<QAbstractButton>(u"railToggle"_qs);
        if (toggle && frame->railExtended() != look.railExtended) {
            // The user's choice, made with the chat closed: beside an open
            // chat a narrow window shows the rail collapsed whatever it is.
            chat.setPanelMode(halvo_pluggable_ui::ChatPanelMode::closed);
            QApplication::processEvents();
            toggle->click();
            changed = true;
            ASSERT_TRUE(waitUntil([&] { return shell()->shell()->railExtended() == look.railExtended; }));
        }
        const auto mode = look.chatClosed ? halvo_pluggable_ui::ChatPanelMode::closed
                          : look.chatFull ? halvo_pluggable_ui::ChatPanelMode::fullscreen
                                          : halvo_pluggable_ui::ChatPanelMode::bottomPeek;
        if (chat.state().panelMode != mode) {
            changed = true;
            chat.setPanelMode(mode);
        }
        // Laid out and painted at the new size; elided texts follow their
        // resize events. A look that changes nothing the window draws anew
        // paints nothing: it is taken as it stands, and the run says so.
        if (changed && !waitUntil([&] { return paints.paintedAfter(&window, mark); }, std::chrono::seconds(3)))
            std::cout << "no paint within 3 s of taking the look " << look.name().toStdString()
                      << ": audited as it stands" << std::endl;
        QApplication::processEvents();
        EXPECT_TRUE(waitUntil([&] { return testing::laidOut(&window); }, std::chrono::seconds(3)))
            << "not laid out at the look's size";
        QApplication::processEvents();
    }

    // The page as it is now, in each look; the findings are kept by place.
    void audit(const QString &place, const std::function<QWidget *()> &page)
    {
        // The rail's state that each size and chat showed with the rail
        // extended: where it showed collapsed, the collapsed look is the same.
        QMap<QPair<int, bool>, bool> showedExtended;
        const QList<Look> looks = pageLooks();
        showConversation();
        bool hasChat = true;
        for (qsizetype at = 0; at < looks.size(); ++at) {
            const Look &look = looks[at];
            const bool onShell = shown<QAbstractButton>(u"railToggle"_qs) != nullptr;
            // A page over the shell hides the rail, a page without the chat
            // panel shows no chat: one look for each of the sizes. The
            // shrinking window is looked at in every step.
            if (!look.railExtended && (!onShell || !showedExtended.value({look.size.width(), look.chatFull}, true)))
                continue;
            if ((look.chatFull || look.chatClosed) && !hasChat && look.picture && look.scale == 1)
                continue;
            ASSERT_NO_FATAL_FAILURE(take(look));
            if (at == 0)
                hasChat = shown<QWidget>(u"chatPanel"_qs) != nullptr;
            if (look.railExtended && onShell && !look.chatClosed)
                showedExtended[{look.size.width(), look.chatFull}] = shell()->shell()->railShownExtended();
            QString name = look.name();
            if (!onShell)
                name.replace(QRegularExpression(u"rail \\w+"_qs), u"without rail"_qs);
            if (!hasChat)
                name.replace(QRegularExpression(u"chat \\w+"_qs), u"without chat"_qs);
            QWidget *now = page();
            ASSERT_TRUE(now) << place.toStdString() << " is gone at " << name.toStdString();
            settle(now, 0);
            QStringList found = auditWithMessage(&window, now);
            if (look.focusRings)
                addOnce(found, testing::auditFocusRings(&window));
            // In feedback mode the floating feedback button stands where the
            // dot stood: it too covers nothing that takes a click.
            if (auto *overlay = window.findChild<halvo_feedback::HalvoFeedbackOverlay *>()) {
                overlay->state().feedbackMode = true;
                overlay->state().notify();
                QApplication::processEvents();
                addOnce(found, testing::auditLayout(&window));
                overlay->state().feedbackMode = false;
                overlay->state().notify();
                QApplication::processEvents();
            }
            // The conversation, each bubble brought into view: the list
            // stands at its end, and the audit passes over what is
            // scrolled away. A conversation laid out as one scrolled
            // through before (the same size, the same texts) lays out the
            // same.
            auto *list = shown<QScrollArea>(u"chatMessageList"_qs);
            auto *panel = shown<QWidget>(u"chatPanel"_qs);
            EXPECT_TRUE(!look.chatFull || !hasChat || (list && list->widget() && panel))
                << "no conversation to scroll through at " << name.toStdString();
            if (list && list->widget() && panel) {
                QList<QPointer<QWidget>> bubbles;
                QStringList seen{QString::number(panel->width()), QString::number(panel->height())};
                for (QWidget *row : list->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                    if (row->isVisible())
                        bubbles << row;
                }
                for (const QWidget *widget : panel->findChildren<QWidget *>()) {
                    if (widget->isVisible())
                        seen << testing::describeWidget(widget) << QString::number(widget->width());
                }
                static QSet<QString> scrolledThrough;
                if (const QString key = seen.join(u'\n'); !scrolledThrough.contains(key)) {
                    scrolledThrough.insert(key);
                    addOnce(found, testing::auditScrolledThrough(&window, panel, list, bubbles));
                }
            }
            // The header's controls stand once in the window, also where a
            // page shows two screens side by side.
            for (const QString &control : {u"headerAccount"_qs, u"headerQuickActions"_qs}) {
                QStringList places;
                for (const QWidget *widget : window.findChildren<QWidget *>(control)) {
                    if (widget->isVisible())
                        places << testing::describeWidget(widget->parentWidget());
                }
                if (places.size() > 1)
                    found << u"header control more than once: "_qs + control + u" in "_qs + places.join(u", "_qs);
            }
            for (const QString &finding : std::as_const(found)) {
                QStringList &looks = findings[place + u": "_qs + finding];
                looks << name;
            }
            if ((look.picture && keepEveryPicture()) || !found.isEmpty()) {
                const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR) + u"/layout_audit"_qs;
                QDir().mkpath(folder);
                window.grab().save(folder + u'/' + fileName(place + u'_' + name) + u".png"_qs, nullptr, kQuickPng);
            }
        }
        auditedHere.insert(place);
    }

    // Fails for every finding that is not known, and names the known ones
    // that no longer show.
    void report()
    {
        if (!HasFailure())
            ++auditsRun;
        QStringList unexpected;
        for (auto it = findings.constBegin(); it != findings.constEnd(); ++it) {
            const QString place = it.key().section(u": "_qs, 0, 0);
            const QString finding = it.key().section(u": "_qs, 1);
            const QString line = it.key() + u"  ["_qs + it.value().join(u", "_qs) + u']';
            const auto listed = [&](const auto &list) {
                return std::any_of(std::begin(list), std::end(list),
                                   [&](const KnownFinding &known) { return matches(known, place, finding); });
            };
            if (listed(kOpenFindings)) {
                for (const KnownFinding &open : kOpenFindings) {
                    if (matches(open, place, finding))
                        openFindingsSeen.insert(&open);
                }
                std::cout << "open: " << line.toStdString() << std::endl;
            }
            else
                unexpected << line;
        }
        EXPECT_TRUE(unexpected.isEmpty()) << unexpected.size() << " findings:\n"
                                          << unexpected.join(u'\n').toStdString();
    }

    testing::PaintLog paints;
    QTemporaryDir dir;
    QString installationPath;
    platform::FakePlatform platform;
    QMainWindow window;
    std::unique_ptr<AppStartup> startup;
    QMap<QString, QStringList> findings;
    QSet<QString> auditedHere;
};

} // namespace

// Every page of the rail and of the header's menus.
TEST_F(LayoutAudit, EveryPageOfTheRailAndTheHeader)
{
    const QList<halvo_pluggable_ui::NavigationItem> items = entries();
    ASSERT_GT(items.size(), 30);
    const Look first = pageLooks().first();
    int ordinal = 0;
    for (const halvo_pluggable_ui::NavigationItem &item : items) {
        placesOfTheWalk.insert(item.route);
        if (!inThisShard(ordinal++))
            continue;
        SCOPED_TRACE(item.route.toStdString());
        take(first);
        const quint64 mark = testing::markBeforeGoing(*shell(), paints, item.route);
        shell()->router().go(item.route);
        ASSERT_TRUE(waitUntil([&] { return shell()->router().path() == item.route && shell()->currentPage(); }));
        ASSERT_NO_FATAL_FAILURE(settle(shell()->currentPage(), mark));
        audit(item.route, [&] { return shell()->currentPage(); });
    }

    // The header's quick actions, each pushing a page or a route.
    shell()->router().go(u"/goals"_qs);
    for (const QString &value : {u"activation"_qs, u"vault"_qs, u"grants"_qs, u"pwd-query"_qs, u"pwd-add"_qs}) {
        placesOfTheWalk.insert(u"header "_qs + value);
        if (!inThisShard(ordinal++))
            continue;
        SCOPED_TRACE(value.toStdString());
        take(first);
        HeaderQuickActionsButton *button = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (button = shown<HeaderQuickActionsButton>()) != nullptr; }));
        const quint64 mark = paints.mark();
        button->choose(value);
        QWidget *page = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            page = topPage() ? topPage() : (shell()->router().canPop() ? shell()->currentPage() : nullptr);
            return page && page->isVisible();
        }));
        ASSERT_NO_FATAL_FAILURE(settle(page, mark));
        audit(u"header "_qs + value, [&] { return topPage() ? topPage() : shell()->currentPage(); });
        closePages();
        while (shell()->router().canPop())
            shell()->router().pop();
        ASSERT_TRUE(waitUntil([&] { return topPage() == nullptr && !shell()->router().canPop(); }));
    }
    // The account, by the header's account button.
    placesOfTheWalk.insert(u"header account"_qs);
    if (!inThisShard(ordinal++))
        return;
    take(first);
    auto *account = shown<QAbstractButton>(u"headerAccount"_qs);
    ASSERT_TRUE(account);
    const quint64 mark = paints.mark();
    account->click();
    QWidget *page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = shown<QWidget>(u"accountScreen"_qs)) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(settle(page, mark));
    audit(u"header account"_qs, [&] { return shown<QWidget>(u"accountScreen"_qs); });
}

// Every page of the rail in a wide window: 2560 x 1440, and 1920 x 1080 at
// a scale of 1.25 (1536 x 864 for the layout), the chat beside the page.
// Forms and running text stand in the readable measure, a row's parts within
// reach of each other; the pictures are kept for review.
TEST_F(LayoutAudit, EveryPageOfTheRailInAWideWindow)
{
    const QList<Look> looks{{{2560, 1440}, true, false},
                            {{2560, 1440}, false, false},
                            {{1536, 864}, true, false, true, {}, false, 1.25}};
    int ordinal = 0;
    for (const halvo_pluggable_ui::NavigationItem &item : entries()) {
        if (!inThisShard(ordinal++))
            continue;
        SCOPED_TRACE(item.route.toStdString());
        ASSERT_NO_FATAL_FAILURE(take(looks.first()));
        const quint64 mark = testing::markBeforeGoing(*shell(), paints, item.route);
        shell()->router().go(item.route);
        ASSERT_TRUE(waitUntil([&] { return shell()->router().path() == item.route && shell()->currentPage(); }));
        ASSERT_NO_FATAL_FAILURE(settle(shell()->currentPage(), mark));
        for (const Look &look : looks) {
            ASSERT_NO_FATAL_FAILURE(take(look));
            settle(shell()->currentPage(), 0);
            for (const QString &finding : testing::auditLayout(&window))
                findings[item.route + u": "_qs + finding] << look.name();
            const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR) + u"/layout_audit_wide"_qs;
            QDir().mkpath(folder);
            window.grab().save(folder + u'/' + fileName(item.route + u'_' + look.name()) + u".png"_qs, nullptr, kQuickPng);
        }
        auditedHere.insert(item.route);
    }
}

// Every page the program pushes over another (a list's detail, a form, a
// tool: halvo_pluggable_ui::pageWays, the program's own list), opened as a
// user opens it and laid out in the wide looks (2560 x 1440, and 1536 x 864
// at a scale of 1.25) and at 800 x 600; a detail pushed only where the
// window is narrow (its list's page shows it beside the list elsewhere) at
// 800 x 600. A page that no look laid out fails, unless the stand-in's data
// does not lead to it. The pictures of the wide looks are kept for review,
// and the pages laid out are listed.
TEST_F(LayoutAudit, EveryPushedPageInWideAndNarrowWindows)
{
    const QList<Look> wide{{{2560, 1440}, true, false}, {{1536, 864}, true, false, true, {}, false, 1.25}};
    ASSERT_NO_FATAL_FAILURE(pickLogServer());

    // (A list that came out empty would pass with nothing looked at.)
    ASSERT_GT(halvo_pluggable_ui::pageWays().size(), 20) << "the program lists no pushed pages";
    // Dealt to the shards in turn.
    int ordinal = 0;
    QStringList laidOut;
    QStringList notReached;
    for (const halvo_pluggable_ui::PageWay &way : halvo_pluggable_ui::pageWays()) {
        const QString name = halvo_pluggable_ui::pageWayName(way);
        const QString place = u"pushed "_qs + name;
        placesOfTheWalk.insert(place);
        if (!inThisShard(ordinal++))
            continue;
        if (testing::waysTheStandInDoesNotReach().contains(name)) {
            notReached << name;
            continue;
        }
        SCOPED_TRACE(name.toStdString());
        ASSERT_NO_FATAL_FAILURE(take(way.narrow ? kSmallExtended : wide.first()));
        QString why;
        QPointer<QWidget> page = testing::openByWay(*shell(), window, paints, way, &why);
        EXPECT_TRUE(page) << "no look laid it out: " << why.toStdString();
        if (!page)
            continue;
        QList<Look> looks = way.narrow ? QList<Look>{} : wide;
        looks << kSmallExtended;
        for (const Look &look : looks) {
            ASSERT_NO_FATAL_FAILURE(take(look));
            ASSERT_TRUE(page) << "gone at " << look.name().toStdString();
            settle(page, 0);
            QWidget *top = page->isWindow() ? page.data() : &window;
            for (const QString &finding : testing::auditLayout(top))
                findings[place + u": "_qs + finding] << look.name();
            if (look.size.width() > kSmallExtended.size.width()) {
                const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR) + u"/layout_audit_wide"_qs;
                QDir().mkpath(folder);
                top->grab().save(folder + u'/' + fileName(name + u'_' + look.name()) + u".png"_qs, nullptr, kQuickPng);
            }
        }
        // A form's checks, in the last look: what they say under a field
        // goes once the user fills it in.
        if (page) {
            QWidget *top = page->isWindow() ? page.data() : &window;
            for (const QString &finding : auditChecksOfEmptyForm(top, page, nullptr))
                findings[place + u": with its checks: "_qs + finding] << kSmallExtended.name();
        }
        laidOut << name;
        auditedHere.insert(place);
        for (QWidget *other : QApplication::topLevelWidgets()) {
            if (other != &window && other->isVisible())
                other->close();
        }
        closePages();
    }
    std::cout << "pushed pages and forms laid out: " << laidOut.join(u"; "_qs).toStdString() << std::endl;
    std::cout << "forms whose checks were looked at: " << formsChecked.join(u"; "_qs).toStdString() << std::endl;
    formsChecked.clear();
    if (!notReached.isEmpty())
        std::cout << "not laid out, the stand-in's data does not lead there: "
                  << notReached.join(u"; "_qs).toStdString() << std::endl;
}

// A detail page of each list, opened by clicks on its items.
TEST_F(LayoutAudit, ADetailPageOfEachList)
{
    ASSERT_NO_FATAL_FAILURE(pickLogServer());

    // Dealt to the shards after the pages of the rail and the header.
    int ordinal = int(entries().size()) + kHeaderPlaces;
    for (const testing::DetailPage &detail : testing::detailPages()) {
        placesOfTheWalk.insert(u"detail of "_qs + detail.entry);
        if (!inThisShard(ordinal++))
            continue;
        const QString route = routeOf(detail.entry);
        SCOPED_TRACE((detail.entry + u" at "_qs + route).toStdString());
        ASSERT_FALSE(route.isEmpty()) << "no navigation entry";
        take(detail.small ? kSmallExtended : pageLooks().first());
        quint64 mark = testing::markBeforeGoing(*shell(), paints, route);
        shell()->router().go(route);
        QWidget *page = nullptr;
        for (const testing::DetailClick &step : detail.clicks) {
            SCOPED_TRACE(step.name.toStdString());
            QWidget *item = nullptr;
            QPoint at;
            ASSERT_TRUE(waitUntil([&] {
                item = shown<QWidget>(step.name);
                return item && paints.paintedAfter(item, mark) && item->visibleRegion().contains(at = step.at(item));
            })) << "not shown";
            page = topPage();
            mark = paints.mark();
            QTest::mouseClick(item, Qt::LeftButton, {}, at);
        }
        QWidget *before = page;
        ASSERT_TRUE(waitUntil([&] { return (page = topPage()) != before && page && page->isVisible(); }))
            << "no page pushed";
        ASSERT_NO_FATAL_FAILURE(settle(page, mark));
        // A list's detail is a page while the list stands alone; where the
        // window makes room for both, it stands in its pane on the list's page.
        audit(u"detail of "_qs + detail.entry, [&, small = detail.small] {
            QWidget *top = topPage();
            return top || !small ? top : shell()->currentPage();
        });
        closePages();
    }
}

// Every dialog and sheet the client opens, over the signed-in window at
// 800 x 600, 1366 x 768 and 1920 x 1080 on a screen of that size (the first
// two at a scale of 1.5 too): as it
// opens, filled in, and showing the longest message it can show.
TEST_F(LayoutAudit, EveryDialogAndSheet)
{
    using halvo_pluggable_ui::BottomSheet;
    // The shown widget of that name: a dialog closed before may still be
    // on its way out.
    const auto field = [this](const QString &name) { return shown<QLineEdit>(name); };
    const auto type = [field](const QString &name, const QString &text) {
        return [field, name, text] {
            QLineEdit *typed = field(name);
            ASSERT_TRUE(typed) << name.toStdString();
            typed->setText(text);
        };
    };
    // Clicks the button once it shows (a dialog that loads first shows it
    // once loaded).
    const auto click = [this](const QString &name) {
        return [this, name] {
            QAbstractButton *button = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (button = shown<QAbstractButton>(name)) != nullptr; }))
                << name.toStdString();
            button->click();
        };
    };
    // Waits until the label of that name shows a text (an answer that comes
    // from a service).
    const auto shownText = [this](const QString &name) {
        return [this, name] {
            EXPECT_TRUE(waitUntil([&] {
                auto *label = shown<QLabel>(name);
                return label && !label->text().isEmpty();
            })) << name.toStdString();
        };
    };
    const auto both = [](std::function<void()> first, std::function<void()> then) {
        return [first, then] {
            first();
            then();
        };
    };
    // A dialog that a task opens, found by its name once it shows.
    const auto opened = [this](const QString &name) -> QWidget * {
        QWidget *found = nullptr;
        const bool shown = waitUntil([&] {
            for (auto *candidate : window.findChildren<QWidget *>(name)) {
                if (candidate->isVisible())
                    found = candidate;
            }
            return found != nullptr;
        });
        return shown ? found : nullptr;
    };
    // A dialog or sheet as a page opens it: by a click on its control.
    const auto openFrom = [this](const QString &route, const QString &control) -> QWidget * {
        shell()->router().go(route);
        QWidget *trigger = nullptr;
        if (!waitUntil([&] { return (trigger = shown<QWidget>(control)) != nullptr; })) {
            ADD_FAILURE() << "no " << control.toStdString() << " on " << route.toStdString();
            return nullptr;
        }
        return testing::openedBy(&window, [trigger] {
            if (auto *button = qobject_cast<QAbstractButton *>(trigger))
                button->click();
            else
                testing::clickAsUser(trigger, QPoint(24, 12));
        });
    };
    // The user's first vault connection, whose dialogs the password
    // manager opens.
    const auto vault = [this]() -> halvo_pwd_manager::VaultConnection & {
        return *startup->vaultConnections()->connections().first();
    };
    // The sheet that holds what a view opened in one.
    const auto sheetOf = [](QWidget *content) -> QWidget * {
        for (QWidget *at = content; at; at = at->parentWidget()) {
            if (qobject_cast<BottomSheet *>(at))
                return at;
        }
        return content;
    };
    const auto shownDialog = [](QDialog *dialog) -> QWidget * {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        return dialog;
    };
    // The dialog or sheet being audited, for states that work on what it
    // holds.
    QPointer<QWidget> current;
    // Every field a user can type into, filled with a long text.
    const auto fillEveryField = [&current] {
        ASSERT_TRUE(current);
        for (QLineEdit *field : current->findChildren<QLineEdit *>()) {
            if (!field->isVisible() || !field->isEnabled() || field->isReadOnly() || !field->inputMask().isEmpty()
                || qobject_cast<QAbstractSpinBox *>(field->parentWidget()))
                continue;
            QString text = u"Niederlassung Österreicher-Lindqvist, Rechenzentrum Nord, Gebäude 7"_qs;
            int at = 0;
            if (field->validator() && field->validator()->validate(text, at) == QValidator::Invalid)
                continue;
            field->setText(text);
        }
        for (QPlainTextEdit *editor : current->findChildren<QPlainTextEdit *>()) {
            if (editor->isVisible() && !editor->isReadOnly())
                editor->setPlainText(u"Die Liste springt beim Nachladen nach oben, sobald neue Einträge kommen. "_qs.repeated(6));
        }
    };
    // What the dialog says to a submit with nothing filled in: its submit
    // button (named so), else its button that accepts, else its default
    // button.
    const auto submitEmpty = [&current] {
        ASSERT_TRUE(current);
        // A form that loads its choices first shows its button once loaded.
        QAbstractButton *submit = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (QPushButton *button : current->findChildren<QPushButton *>()) {
                    if (!submit && button->isVisible() && button->objectName().endsWith(u"Submit"))
                        submit = button;
                }
                for (QDialogButtonBox *box : current->findChildren<QDialogButtonBox *>()) {
                    for (QAbstractButton *button : box->buttons()) {
                        if (!submit && box->buttonRole(button) == QDialogButtonBox::AcceptRole && button->isVisible())
                            submit = button;
                    }
                }
                for (QPushButton *button : current->findChildren<QPushButton *>()) {
                    if (!submit && button->isDefault() && button->isVisible())
                        submit = button;
                }
                return submit != nullptr;
            },
            std::chrono::seconds(5)))
            << "no button that submits";
        ASSERT_TRUE(submit) << "no button that submits in " << testing::describeWidget(current).toStdString();
        if (submit->isEnabled())
            submit->click();
    };
    // What a form says to a submit with its fields empty, where it is a
    // form with a submit (the services refusing any change meanwhile).
    const auto checkEmptyForm = [&current] {
        ASSERT_TRUE(current);
        QStringList found;
        if (pressSubmitOfEmptyForm(current, nullptr, found))
            formsChecked << current->objectName();
        EXPECT_EQ(found, QStringList());
    };
    const QString wordy = u"Der Tresor „Familie Österreicher-Lindqvist“ enthält noch 214 Einträge, 12 geteilte "
                          "Ordner und die Zugänge von drei Agenten; gelöschte Einträge lassen sich nicht "
                          "wiederherstellen."_qs;

    struct DialogCase
    {
        // The object name of the dialog (of a sheet's content) as the
        // program lists it (halvo_pluggable_ui::dialogWays); null for a part
        // that floats over the window and is no dialog.
        const char *dialog;
        QString name;
        std::function<QWidget *()> open;
        QList<DialogState> states;
        // It shows messages (the kit's message bar) over itself.
        bool showsMessages = false;
        // How it closes where it is neither a dialog nor a sheet.
        std::function<void()> close = {};
        // Opened by its way, over the page the way goes through.
        bool byWay = false;
    };
    QList<DialogCase> cases{
        {"addVaultDialog", u"Add Vault"_qs, [&] { return openFrom(u"/pwd-vaults"_qs, u"addVaultButton"_qs); },
         {{u"as it opens"_qs, {}},
          {u"filled in"_qs,
           both(type(u"vaultName"_qs, u"Tresor der Familie Österreicher-Lindqvist"_qs),
                type(u"vaultUrl"_qs, u"https://vault-backup.internal.halvo.example.org:8443"_qs))},
          {u"over plain http"_qs, type(u"vaultUrl"_qs, u"http://vault-backup.internal.halvo.example.org:8080"_qs)},
          {u"refusing a scheme"_qs, both(type(u"vaultUrl"_qs, u"https:/vault.halvo.example"_qs), click(u"testVault"_qs))},
          {u"refusing a user name"_qs,
           both(type(u"vaultUrl"_qs, u"https://vault.example.com@vault-backup.internal.halvo.example.org:8443"_qs),
                click(u"testVault"_qs))}}},
        {"addLogServerDialog", u"Add Log Server"_qs, [&] { return openFrom(u"/log-servers"_qs, u"addServerButton"_qs); },
         {{u"as it opens"_qs, {}},
          {u"filled in"_qs,
           both(both(type(u"serverName"_qs, u"Protokolle des Rechenzentrums Nord"_qs),
                     type(u"serverUrl"_qs, u"https://logs-archive.internal.halvo.example.org:9443"_qs)),
                type(u"serverKey"_qs, u"halvolog_3f9a0c2be81d4f7a9c6e5b1d0a8f2c47"_qs))},
          {u"over plain http"_qs, type(u"serverUrl"_qs, u"http://logs-archive.internal.halvo.example.org:9080"_qs)},
          {u"refusing a scheme"_qs,
           both(type(u"serverUrl"_qs, u"https:/logs.halvo.example"_qs), click(u"testConnection"_qs))},
          {u"refusing a user name"_qs,
           both(type(u"serverUrl"_qs, u"https://logs.example.com@logs-archive.internal.halvo.example.org:9443"_qs),
                click(u"testConnection"_qs))}}},
        {"grantCreateDialog", u"new grant"_qs, [&] { return openFrom(u"/grants-browser"_qs, u"newGrant"_qs); },
         {{u"as it opens"_qs,
           [this] {
               EXPECT_TRUE(waitUntil([&] {
                   auto *dialog = shown<grants_admin::GrantCreateDialog>();
                   return dialog && !dialog->isLoadingPermissions();
               })) << "the permissions did not load";
           }},
          {u"with its checks"_qs, click(u"createSubmit"_qs)}}},
        {"createGrantDialog", u"direct grant"_qs, [&] { return openFrom(u"/gw-grants"_qs, u"createGrant"_qs); },
         {{u"as it opens"_qs, {}}, {u"with its checks"_qs, submitEmpty}, {u"filled in"_qs, fillEveryField}}},
        {"outboxSheet", u"worker outbox"_qs, [&] { return openFrom(u"/kavra-machines"_qs, u"outboxButton"_qs); },
         {{u"as it opens"_qs, {}}},
         true},
        {"interactionDetailSheet", u"interaction detail"_qs, [&] { return openFrom(u"/last-interactions"_qs, u"interactionRow"_qs); },
         {{u"as it opens"_qs, {}}}},
        {"logoutConfirmDialog", u"logout question"_qs, [&] { return openFrom(u"/account"_qs, u"accountLogout"_qs); },
         {{u"with its question"_qs, {}}}},
        {"registerAgentDialog", u"agent registration"_qs, [&] { return openFrom(u"/gw-agents"_qs, u"registerAgent"_qs); },
         {{u"as it opens"_qs, {}}, {u"with its checks"_qs, submitEmpty}, {u"filled in"_qs, fillEveryField}},
         true},
        {"attention-escalation-content-create", u"new escalation policy"_qs,
         [&] { return openFrom(u"/attention-escalation"_qs, u"attention-new-policy"_qs); },
         {{u"as it opens"_qs, {}}, {u"with its checks"_qs, submitEmpty}, {u"filled in"_qs, fillEveryField}}},
        {"attention-recipients-content-create", u"new recipient"_qs,
         [&] { return openFrom(u"/attention-recipients"_qs, u"attention-add-recipient"_qs); },
         {{u"as it opens"_qs, {}}, {u"with its checks"_qs, submitEmpty}, {u"filled in"_qs, fillEveryField}}},
        {"dropInputQuestion", u"question before dropping typed input"_qs,
         [&] {
             // A page holding what the user typed, closed.
             auto *page = new QWidget(&window);
             auto *typed = new QLineEdit(page);
             typed->setText(u"Entwurf der Antwort an die Niederlassung"_qs);
             typed->setModified(true);
             halvo_pluggable_ui::closeAfterAsking(page, [] {});
             QWidget *question = opened(u"dropInputQuestion"_qs);
             if (question)
                 QObject::connect(question, &QObject::destroyed, page, &QObject::deleteLater);
             return question;
         },
         {{u"with its question"_qs, {}}}},
        {"saveUnderwayNote", u"note that a save goes on"_qs,
         [&] {
             // A dialog whose save waits until its note goes, left by Escape;
             // the save then ends and the dialog closes.
             auto *dialog = new QDialog(&window);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             auto *saving = new halvo_pluggable_ui::DialogSave(dialog);
             auto *answer = new QTimer(&window);
             answer->setSingleShot(true);
             answer->setInterval(0);
             saving->run([answer]() -> QCoro::Task<void> {
                 co_await qCoro(answer, &QTimer::timeout);
                 answer->deleteLater();
             });
             dialog->open();
             QTest::keyClick(dialog, Qt::Key_Escape);
             QWidget *note = opened(u"saveUnderwayNote"_qs);
             QObject::connect(note ? static_cast<QObject *>(note) : dialog, &QObject::destroyed, answer,
                              qOverload<>(&QTimer::start));
             if (!note)
                 dialog->deleteLater();
             return note;
         },
         {{u"with its note"_qs, {}}}},
        {"spontaneousNoteDialog", u"spontaneous note"_qs,
         [&]() -> QWidget * {
             auto *button = shown<HeaderQuickActionsButton>();
             if (!button)
                 return nullptr;
             button->choose(u"note"_qs);
             return opened(u"spontaneousNoteDialog"_qs);
         },
         {{u"as it opens"_qs, {}},
          {u"filled in"_qs, fillEveryField},
          // The coordinator holds the note's request until the audit has
          // looked: the dialog stays while the note goes out.
          {u"while it sends"_qs,
           [&current] {
               standInServices->coordinator().http().holdWhere([](const testing::RecordedRequest &request) {
                   return request.body.contains(kHeldNote.toUtf8());
               });
               ASSERT_TRUE(current);
               current->findChild<QPlainTextEdit *>(u"noteText"_qs)->setPlainText(kHeldNote);
               auto *send = current->findChild<QPushButton *>(u"noteSend"_qs);
               send->click();
               EXPECT_TRUE(waitUntil([&] { return !standInServices->coordinator().http().held().isEmpty(); }))
                   << "the note did not reach the coordinator";
           }}},
         false,
         // The note goes out: the dialog closes itself, and its message goes.
         [&current, this] {
             standInServices->coordinator().http().release();
             EXPECT_TRUE(waitUntil([&] { return !current || !current->isVisible(); })) << "the note was not sent";
             if (auto *bar = halvo_pluggable_ui::MessageBar::current(shell()))
                 bar->hide();
         }},
        {"noteFailedDialog", u"note failure"_qs,
         [&]() -> QWidget * {
             // The coordinator drops the note's request unanswered: a send
             // whose outcome is unknown, the longest failure the dialog tells.
             static const QString failingNote = u"Notiz, deren Senden scheitert: Protokolle des Rechenzentrums Nord"_qs;
             static const bool scripted = [] {
                 standInServices->coordinator().http().failWhere(
                     [](const testing::RecordedRequest &request) {
                         return request.body.contains(failingNote.toUtf8());
                     },
                     testing::ScriptedReply::dropped());
                 return true;
             }();
             Q_UNUSED(scripted);
             auto *button = shown<HeaderQuickActionsButton>();
             if (!button)
                 return nullptr;
             button->choose(u"note"_qs);
             QWidget *note = opened(u"spontaneousNoteDialog"_qs);
             if (!note)
                 return nullptr;
             note->findChild<QPlainTextEdit *>(u"noteText"_qs)->setPlainText(failingNote);
             note->findChild<QPushButton *>(u"noteSend"_qs)->click();
             return opened(u"noteFailedDialog"_qs);
         },
         {{u"with its message"_qs, {}},
          {u"with its details"_qs,
           [&current] { current->findChild<halvo_log_views::FailureNotice *>()->detailsToggle()->click(); }}}},
        {"attachmentFullscreen", u"attachment viewer"_qs,
         [&] {
             halvo_pluggable_ui::ChatAttachment image;
             image.id = u"audit-image"_qs;
             image.name = u"Grundriss_Rechenzentrum_Nord_Gebäude_7_Erdgeschoss_Serverraum_Kühlung_Stand_2026-12-16_"
                          "final_überarbeitet.png"_qs;
             image.mimeType = u"image/png"_qs;
             QByteArray png;
             QBuffer buffer(&png);
             buffer.open(QIODevice::WriteOnly);
             window.grab().save(&buffer, "PNG");
             image.bytes = png;
             halvo_log::runDetached(halvo_pluggable_ui::ChatAttachmentFullscreenView::open(&window, image, nullptr));
             return opened(u"attachmentFullscreen"_qs);
         },
         {{u"as it opens"_qs,
           [this] {
               EXPECT_TRUE(waitUntil([&] {
                   auto *view = shown<halvo_pluggable_ui::ChatAttachmentFullscreenView>();
                   return view && view->shows() != halvo_pluggable_ui::ChatAttachmentFullscreenView::Shows::Loading;
               })) << "the attachment still loads";
           }}}},
        {"attachmentFullscreen", u"attachment viewer for a file"_qs,
         [&] {
             halvo_pluggable_ui::ChatAttachment file;
             file.id = u"audit-file"_qs;
             file.name = u"Wartungsvertrag_Rechenzentrum_Nord_Niederlassung_Österreicher-Lindqvist_Anlage_3_"
                         "Leistungsbeschreibung_Kühlung_und_Stromversorgung_2026.pdf"_qs;
             file.mimeType = u"application/pdf"_qs;
             file.url = u"https://files.halvo.example/anhaenge/wartungsvertrag-anlage-3.pdf"_qs;
             halvo_log::runDetached(halvo_pluggable_ui::ChatAttachmentFullscreenView::open(&window, file, nullptr));
             return opened(u"attachmentFullscreen"_qs);
         },
         {{u"as it opens"_qs, {}}}},
        {"gatewayConfirm", u"gateway confirmation"_qs,
         [&] {
             halvo_log::runDetached(answerDropped(
                 gateway_admin::gatewayConfirm(&window, u"Revoke grant?"_qs, wordy, u"Revoke"_qs, true)));
             return opened(u"gatewayConfirm"_qs);
         },
         {{u"with its question"_qs, {}}}},
        {"approveDialog", u"access approval"_qs,
         [&] {
             gateway_admin::AccessRequest request;
             request.id = u"req-2026-12-16-0042"_qs;
             request.agentId = u"agent-coordinator-talvik-niederlassung-nord"_qs;
             request.serviceId = u"svc-protokollarchiv-rechenzentrum-nord"_qs;
             request.agentName = u"Coordinator Talvik (Niederlassung Nord)"_qs;
             request.serviceName = u"Protokollarchiv des Rechenzentrums Nord"_qs;
             request.reason = wordy;
             return shownDialog(new gateway_admin::ApproveDialog(request, &window));
         },
         {{u"as it opens"_qs, {}}, {u"with its checks"_qs, submitEmpty}, {u"filled in"_qs, fillEveryField}}},
        {"transcriptHistorySheet", u"transcript history"_qs,
         [&] {
             return sheetOf(TranscriptHistorySheet::show(shell()->currentPage(), shell()->providers()));
         },
         {{u"as it opens"_qs, {}}},
         true},
        {"vaultPickerSheet", u"vault picker"_qs,
         [&] {
             return sheetOf(VaultPickerSheet::open(shell()->currentPage(), *startup->vaultConnections(),
                                                   {platform.clipboard, nullptr}));
         },
         {{u"as it opens"_qs, {}}},
         true},
        {"overlaySheet", u"terminal questions"_qs,
         [&] {
             kavra_admin::TmuxOverlayContent content;
             content.title = u"Fragen des Agenten zur Freigabe der Niederlassung Nord"_qs;
             content.markdown = u"## Fragen\n\n1. Soll der Agent die Protokolle des Rechenzentrums Nord "
                                "archivieren, bevor er die Freigabe anfragt?\n2. Welche Frist gilt für die "
                                "Antwort der Niederlassung?\n"_qs;
             content.etag = u"1"_qs;
             content.slotId = u"main"_qs;
             return shownDialog(new kavra_admin::TmuxOverlayInteractiveSheet(
                 content, nullptr, platform.clipboard, u"talvik"_qs, u"coordination"_qs, u"main"_qs, &window));
         },
         {{u"as it opens"_qs, {}}, {u"filled in"_qs, fillEveryField}}},
        {"changePasswordDialog", u"change password"_qs,
         [&] {
             halvo_log::runDetached(answerDropped(halvo_pwd_manager::ChangePasswordDialog::show(
                 &window, vault().authController(), vault().vaultController())));
             return opened(u"changePasswordDialog"_qs);
         },
         {{u"as it opens"_qs, {}}, {u"with its checks"_qs, submitEmpty}, {u"filled in"_qs, fillEveryField}}},
        {"changeEmailDialog", u"change e-mail"_qs,
         [&] { return shownDialog(new halvo_pwd_manager::ChangeEmailDialog(vault().authController(), &window)); },
         {{u"as it opens"_qs, {}},
          {u"filled in"_qs, fillEveryField},
          // The current password is wrong: the vault refuses the change.
          {u"with its longest message"_qs, both(click(u"saveEmail"_qs), shownText(u"changeEmailMessage"_qs))}}},
        // Set up for the signed-in vault, whose key and codes it shows.
        {"totpSetupDialog", u"authenticator set-up"_qs,
         [&] {
             halvo_pwd_manager::PwdAuthController &auth = vault().authController();
             if (!auth.isUnlocked())
                 testing::runTask(auth.unlock(testing::StandInServices::demoEmail(), standInServices->demoVaultPassword()));
             EXPECT_TRUE(auth.isUnlocked()) << "the vault did not open";
             halvo_log::runDetached(answerDropped(
                 halvo_pwd_manager::TotpSetupDialog::show(&window, vault().apiClient(), platform.clipboard)));
             return opened(u"totpSetupDialog"_qs);
         },
         {{u"as it opens"_qs, {}},
          {u"at its code"_qs, click(u"setupNext"_qs)},
          // The vault fails to confirm the code: the longest of its code's
          // messages.
          {u"with its longest message"_qs,
           [&, type, click, shownText] {
               static const bool scripted = [] {
                   standInServices->vault().http().failWhere(
                       [](const testing::RecordedRequest &request) {
                           return request.path.endsWith(u"/totp/confirm"_qs) && request.body.contains("999999");
                       },
                       testing::ScriptedReply::text("unavailable", 503));
                   return true;
               }();
               Q_UNUSED(scripted);
               type(u"totpCode"_qs, u"999999"_qs)();
               click(u"setupConfirm"_qs)();
               shownText(u"setupCodeError"_qs)();
           }}},
         false,
         // Closed, and the vault locked again as the other dialogs find it.
         [&] {
             if (auto *dialog = qobject_cast<QDialog *>(current.data()))
                 dialog->reject();
             vault().authController().lock();
         }},
        {"longPressFeedbackSheet", u"long-press feedback"_qs,
         [&]() -> QWidget * {
             // Opened over the window as a long press opens it, with a
             // picture of the window.
             halvo_feedback::FeedbackSheetInput input;
             input.screenshot = halvo_feedback::encodeFeedbackPng(window.grab().toImage());
             input.route = shell()->router().path();
             input.sessionKey = u"layout-audit"_qs;
             halvo_feedback::LongPressFeedbackEnv env;
             env.clipboard = platform.clipboard;
             auto holder = std::make_shared<QPointer<BottomSheet>>();
             auto *content = new halvo_feedback::FeedbackSheet(env, input, halvo_pluggable_ui::DeviceClass::desktop,
                                                                [holder] {
                                                                    if (*holder)
                                                                        (*holder)->close();
                                                                });
             BottomSheet::Size size;
             size.initial = 0.85;
             size.max = 0.85;
             size.fitContent = true;
             size.dragHandle = false;
             *holder = BottomSheet::open(shell()->rootNavigator().dialogParent(), content, size,
                                         halvo_feedback::feedbackSheetStyle());
             return holder->data();
         },
         {{u"as it opens"_qs, {}},
          {u"as a bug"_qs, [&current] { current->findChild<halvo_feedback::FeedbackSheet *>()->setCategory(u"bug"_qs); }},
          {u"filled in"_qs, fillEveryField}}},
        {"entryForm", u"password entry"_qs,
         [&] {
             return shownDialog(new halvo_pwd_manager::EntryForm(std::nullopt, platform.clipboard, nullptr, &window));
         },
         {{u"as it opens"_qs, {}}, {u"filled in"_qs, fillEveryField}}},
        {nullptr, u"feedback review"_qs,
         [&]() -> QWidget * {
             auto *overlay = window.findChild<halvo_feedback::HalvoFeedbackOverlay *>();
             overlay->openReview();
             QWidget *review = nullptr;
             return waitUntil([&] { return (review = overlay->reviewScreen()) && review->isVisible(); }) ? review
                                                                                                         : nullptr;
         },
         {{u"as it opens"_qs, {}}},
         false,
         [&] {
             auto *overlay = window.findChild<halvo_feedback::HalvoFeedbackOverlay *>();
             overlay->state().reviewShown = false;
             overlay->state().session().discard();
             overlay->state().notify();
         }},
        {"tmuxStyleSheet", u"terminal style"_qs,
         [&] { return shownDialog(new kavra_admin::TmuxStyleSheet(kavra_admin::TmuxDisplayStyle{}, &window)); },
         {{u"as it opens"_qs, {}}}},
        {"dateTimePickerDialog", u"date picker"_qs,
         [&] {
             static platform::QtDateTimePicker picker;
             halvo_log::runDetached(answerDropped(
                 picker.pickDate(&window, {QDate(2026, 12, 16), QDate(2026, 12, 1), QDate(2027, 12, 31)})));
             return opened(u"dateTimePickerDialog"_qs);
         },
         {{u"as it opens"_qs, {}}}},
        {"dateTimePickerDialog", u"time picker"_qs,
         [&] {
             static platform::QtDateTimePicker picker;
             halvo_log::runDetached(answerDropped(picker.pickTime(&window, QTime(10, 30))));
             return opened(u"dateTimePickerDialog"_qs);
         },
         {{u"as it opens"_qs, {}}}},
        {"feedbackLoginDialog", u"feedback sign-in"_qs,
         [&] {
             auto *overlay = window.findChild<halvo_feedback::HalvoFeedbackOverlay *>();
             return shownDialog(new halvo_feedback::FeedbackLoginDialog(overlay->state().auth(), &window));
         },
         {{u"as it opens"_qs, {}},
          {u"with its checks"_qs,
           both(type(u"feedbackEmailInput"_qs, u"anna.beispiel-mustermann"_qs), click(u"feedbackSendCode"_qs))},
          {u"filled in"_qs, type(u"feedbackEmailInput"_qs, u"anna.beispiel-mustermann@niederlassung-nord.halvo.example"_qs)}}},
        {"updateDialog", u"update"_qs,
         [&]() -> QWidget * {
             auto *button = shown<HeaderAccountButton>();
             if (!button)
                 return nullptr;
             QDialog *dialog = button->openUpdateDialog();
             if (!dialog->isVisible())
                 dialog->open();
             return dialog;
         },
         {{u"as it opens"_qs, {}}}},
        {"deleteVaultDialog", u"question of the vault"_qs,
         [&] {
             halvo_log::runDetached(answerDropped(halvo_pwd_manager::askVaultQuestion(
                 &window, u"deleteVaultDialog"_qs, u"Tresor endgültig entfernen?"_qs, wordy, u"Abbrechen"_qs,
                 u"Endgültig entfernen"_qs, true)));
             return opened(u"deleteVaultDialog"_qs);
         },
         {{u"with its question"_qs, {}}}},
        {"confirmDialog", u"confirmation"_qs,
         [&] {
             halvo_log::runDetached(answerDropped(halvo_ai_kavra_app::artifacts::askConfirmation(
                 &window, u"Planung verwerfen?"_qs, wordy, u"Abbrechen"_qs, u"Verwerfen"_qs, true)));
             return opened(u"confirmDialog"_qs);
         },
         {{u"with its question"_qs, {}}}},
        {"textDialog", u"text question"_qs,
         [&] {
             halvo_log::runDetached(answerDropped(halvo_ai_kavra_app::artifacts::askText(
                 &window, u"Neuen Ordner anlegen"_qs, u"Name des Ordners im Projektverzeichnis"_qs,
                 u"z. B. Quartalsberichte"_qs, u"Abbrechen"_qs, u"Anlegen"_qs)));
             return opened(u"textDialog"_qs);
         },
         {{u"as it opens"_qs, {}},
          {u"filled in"_qs, type(u"dialogField"_qs, u"Quartalsberichte der Niederlassungen 2026"_qs)}}},
        // The outcomes of a share and of a sign-out that the stand-in never
        // leads to, opened by the call that opens them, with the longest words.
        {"shareFailedDialog", u"share failure"_qs,
         [&] {
             halvo_ai_kavra_app::showDocumentNotice(&window, u"shareFailedDialog"_qs,
                                                    u"PDF konnte nicht geteilt werden"_qs, wordy);
             return opened(u"shareFailedDialog"_qs);
         },
         {{u"with its message"_qs, {}}}},
        {"clipboardFallbackDialog", u"copy instead of a share"_qs,
         [&] {
             halvo_ai_kavra_app::showDocumentNotice(
                 &window, u"clipboardFallbackDialog"_qs, u"In Zwischenablage kopiert"_qs,
                 u"Das Share-Sheet steht hier nicht zur Verfügung. „Betriebshandbuch der Niederlassung "
                 "Österreicher-Lindqvist, Rechenzentrum Nord“ wurde in die Zwischenablage kopiert — einfach im "
                 "Zielort einfügen."_qs);
             return opened(u"clipboardFallbackDialog"_qs);
         },
         {{u"with its message"_qs, {}}}},
        {"logoutFailedDialog", u"sign-out failure"_qs,
         [&] {
             const auto failure = halvo_log::CaughtError::fromExceptionPtr(std::make_exception_ptr(
                 std::runtime_error("the session store of the sign-in service did not answer within 30000 ms")));
             return halvo_ai_kavra_app::openLogoutFailedDialog(&window, failure);
         },
         {{u"with its message"_qs, {}}, {u"with its details unfolded"_qs, [this] {
               if (auto *toggle = shown<QAbstractButton>(u"logoutFailureDetailsToggle"_qs))
                   toggle->click();
           }}}},
        {"errorDialog", u"error"_qs,
         [&] {
             return shownDialog(new halvo_log_views::ErrorDialog(
                 u"Die Verbindung zum Protokollserver „Rechenzentrum Nord“ ist abgebrochen, bevor die Antwort "
                 "vollständig war. Versuche es in einigen Minuten noch einmal."_qs,
                 u"LOG-QUERY-TIMEOUT-504"_qs,
                 u"GET https://logs-archive.internal.halvo.example.org:9443/api/v1/query?from=2026-12-16T00:00:00Z"
                 "&to=2026-12-16T23:59:59Z&level=warning\nHTTP 504 Gateway Timeout after 30000 ms"_qs,
                 platform.clipboard, &window));
         },
         {{u"with its message"_qs, {}}, {u"with its details unfolded"_qs, click(u"errorDetailsToggle"_qs)}}},
        {"feedbackCommentDialog", u"feedback comment"_qs,
         [&] {
             QByteArray png;
             QBuffer buffer(&png);
             buffer.open(QIODevice::WriteOnly);
             window.grab().save(&buffer, "PNG");
             return shownDialog(new halvo_feedback::FeedbackCommentDialog(png, &window));
         },
         {{u"as it opens"_qs, {}},
          {u"filled in"_qs,
           [this] {
               shown<QPlainTextEdit>(u"feedbackCommentInput"_qs)
                   ->setPlainText(u"Die Liste springt beim Nachladen nach oben. "_qs.repeated(12));
           }}}},
        // The comment's screenshot opened for drawing on it.
        {"annotationCanvas", u"annotation"_qs,
         [&]() -> QWidget * {
             QByteArray png;
             QBuffer buffer(&png);
             buffer.open(QIODevice::WriteOnly);
             window.grab().save(&buffer, "PNG");
             auto *comment = new halvo_feedback::FeedbackCommentDialog(png, &window);
             shownDialog(comment);
             auto *annotate = comment->findChild<QPushButton *>(u"feedbackAnnotate"_qs);
             EXPECT_TRUE(annotate);
             if (!annotate)
                 return nullptr;
             QWidget *canvas = testing::openedBy(&window, [annotate] { annotate->click(); });
             if (canvas)
                 QObject::connect(canvas, &QObject::destroyed, comment, &QObject::deleteLater);
             return canvas;
         },
         {{u"as it opens"_qs, {}}}},
        // A new scheduled task, and its save refused with the longest words.
        {"taskDialog", u"task"_qs,
         [&] { return shownDialog(new kavra_admin::TaskDialog(false, kavra_admin::TaskFormValues{}, QString(), &window)); },
         {{u"as it opens"_qs, {}},
          {u"filled in"_qs, fillEveryField},
          {u"with its longest message"_qs,
           [&current, wordy] {
               ASSERT_TRUE(current);
               static_cast<kavra_admin::TaskDialog *>(current.data())->showError(wordy);
           }}}},
        // Both transcriptions of a recording, one failed: the hint shows.
        {"compareTranscriptsDialog", u"transcript comparison"_qs,
         [&] {
             halvo_base::Json result = halvo_base::Json::object();
             result["deepgram"] = {{"transcript", u"Bitte die Protokolle des Rechenzentrums Nord bis Freitag archivieren "
                                                   "und der Niederlassung Österreicher-Lindqvist Bescheid geben."_qs
                                                       .repeated(3)
                                                       .toStdString()}};
             result["whisper"] = {{"error", "whisper: HTTP 401 Unauthorized (OPENAI_API_KEY not set on the mac-agent)"}};
             return shownDialog(new CompareTranscriptsDialog(result, &window));
         },
         {{u"as it opens"_qs, {}}}},
        {"transcriptConfirmDialog", u"transcript confirmation"_qs,
         [&] {
             return shownDialog(new TranscriptConfirmDialog(
                 u"talvik-niederlassung-nord"_qs, u"coordination-rechenzentrum-nord"_qs, false,
                 u"Bitte die Protokolle des Rechenzentrums Nord bis Freitag archivieren. "_qs.repeated(4), &window));
         },
         {{u"as it opens"_qs, {}}, {u"filled in"_qs, fillEveryField}}},
        // The question before a voice note goes again into a terminal after
        // an attempt whose outcome is unknown: the client's note into the
        // terminal, sent again from the list of notes waiting and confirmed.
        {"voiceNoteSendAnyway", u"voice note sent again into a terminal"_qs,
         [&]() -> QWidget * {
             const QList<halvo_pluggable_ui::PageWay> ways = halvo_pluggable_ui::pageWays();
             const auto way = std::find_if(ways.begin(), ways.end(), [](const halvo_pluggable_ui::PageWay &w) {
                 return QByteArrayView(w.page) == "pendingVoiceItemsScreen";
             });
             QString why = u"the program declares no way to the voice notes waiting"_qs;
             QWidget *page = way == ways.end() ? nullptr : testing::openByWay(*shell(), window, paints, *way, &why);
             EXPECT_TRUE(page) << why.toStdString();
             QAbstractButton *send = nullptr;
             for (QWidget *card : page ? page->findChildren<QWidget *>() : QList<QWidget *>()) {
                 const bool intoTerminal = std::any_of(
                     card->children().cbegin(), card->children().cend(), [](const QObject *child) {
                         auto *label = qobject_cast<const QLabel *>(child);
                         return label && label->text().contains(u"builder:0"_qs);
                     });
                 if (card->objectName().startsWith(u"voiceItem_"_qs) && intoTerminal)
                     send = card->findChild<QAbstractButton *>(u"send"_qs);
             }
             EXPECT_TRUE(send) << "no note into a terminal waits to be sent again";
             if (!send) {
                 closePages();
                 return nullptr;
             }
             QWidget *confirm = testing::openedBy(&window, [send] { send->click(); });
             auto *confirmSend = confirm ? confirm->findChild<QAbstractButton *>(u"confirmSend"_qs) : nullptr;
             EXPECT_TRUE(confirmSend) << "the transcript was not shown to confirm";
             if (!confirmSend) {
                 if (auto *dialog = qobject_cast<QDialog *>(confirm))
                     dialog->reject();
                 closePages();
                 return nullptr;
             }
             confirmSend->click();
             return opened(u"voiceNoteSendAnyway"_qs);
         },
         {{u"with its question"_qs, {}}},
         false,
         {},
         true},
        // What the composer says where dictation cannot start: dictation
        // chosen among the chat's input options by a user who entered no
        // speech-to-text key.
        {"composerInfo", u"dictation that cannot start"_qs,
         [&]() -> QWidget * {
             QWidget *options = shown<QWidget>(u"inputOptions"_qs);
             QAction *dictate = options ? options->findChild<QAction *>(u"dictate"_qs) : nullptr;
             EXPECT_TRUE(dictate) << "the chat offers no dictation";
             if (!dictate)
                 return nullptr;
             return testing::openedBy(&window, [dictate] { dictate->trigger(); });
         },
         {{u"with its message"_qs, {}}}},
        {"messageDialog", u"message"_qs,
         [&] {
             halvo_log::runDetached(halvo_ai_kavra_app::artifacts::showMessageDialog(&window, u"Planung gespeichert"_qs, wordy));
             return opened(u"messageDialog"_qs);
         },
         {{u"with its message"_qs, {}}}},
        {"passwordGeneratorDialog", u"password generator"_qs,
         [&] { return shownDialog(new halvo_pwd_manager::PasswordGeneratorDialog(platform.clipboard, &window)); },
         {{u"as it opens"_qs, {}},
          {u"for a passphrase"_qs,
           [this] {
               shown<halvo_pwd_manager::PasswordGeneratorDialog>()->setMode(
                   halvo_pwd_manager::PasswordGeneratorDialog::GeneratorMode::passphrase);
           }}}},
        {"decideAgainQuestion", u"decision sent again"_qs,
         [&] { return halvo_pluggable_ui::openDecideAgainQuestion(&window); },
         {{u"as it opens"_qs, {}}}},
        {"earlierMachineDataQuestion", u"earlier version's data"_qs,
         [&] {
             return halvo_ai_kavra_app::openEarlierMachineDataQuestion(
                 &window, u"2 Sprachnotizen, 1 Aufnahme und 12 Einträge im Verlauf"_qs);
         },
         {{u"as it opens"_qs, {}}}},
    };

    // Every other dialog the program lists, opened as a user opens it (the
    // first of its ways that starts at a click), as it opens and filled in.
    // A case above for a dialog the program does not list fails, and so
    // does a listed dialog that no case and no way opens.
    QSet<QString> covered;
    for (const DialogCase &dialogCase : cases) {
        if (dialogCase.dialog)
            covered.insert(QString::fromUtf8(dialogCase.dialog));
    }
    QMap<QString, halvo_pluggable_ui::DialogWay> byWay;
    QSet<QString> listed;
    for (const halvo_pluggable_ui::DialogWay &way : halvo_pluggable_ui::dialogWays()) {
        const QString dialog = QString::fromUtf8(way.page);
        listed.insert(dialog);
        if (!covered.contains(dialog) && QByteArrayView(way.from) != "anywhere" && !byWay.contains(dialog))
            byWay.insert(dialog, way);
    }
    ASSERT_GT(listed.size(), 30) << "the program lists no dialogs";
    for (const QString &dialog : covered)
        EXPECT_TRUE(listed.contains(dialog)) << "a case for a dialog the program does not list: " << dialog.toStdString();
    for (const QString &dialog : testing::dialogsTheStandInDoesNotReach()) {
        EXPECT_TRUE(listed.contains(dialog)) << "listed as not reached, but the program lists no such dialog: "
                                             << dialog.toStdString();
        EXPECT_FALSE(covered.contains(dialog)) << "listed as not reached, but a case here opens it: "
                                               << dialog.toStdString();
    }
    QStringList unopened;
    for (const QString &dialog : listed) {
        if (!covered.contains(dialog) && !byWay.contains(dialog)
            && !testing::dialogsTheStandInDoesNotReach().contains(dialog))
            unopened << dialog;
    }
    unopened.sort();
    EXPECT_EQ(unopened, QStringList()) << "dialogs the program lists that open at no click and have no case here";
    for (auto way = byWay.cbegin(); way != byWay.cend(); ++way) {
        if (testing::dialogsTheStandInDoesNotReach().contains(way.key()))
            continue;
        const halvo_pluggable_ui::DialogWay dialogWay = way.value();
        cases.append(DialogCase{
            nullptr, halvo_pluggable_ui::pageWayName(dialogWay),
            [&, dialogWay]() -> QWidget * {
                QString why;
                QWidget *opened = testing::openByWay(*shell(), window, paints, dialogWay, &why);
                EXPECT_TRUE(opened) << "no look laid it out: " << why.toStdString();
                return opened ? sheetOf(opened) : nullptr;
            },
            {{u"as it opens"_qs, {}}, {u"with its checks"_qs, checkEmptyForm}, {u"filled in"_qs, fillEveryField}},
            false,
            {},
            true});
    }

    // Dealt to the shards after the detail pages.
    int ordinal = int(entries().size()) + kHeaderPlaces + int(testing::detailPages().size());
    QStringList laidOutByWay;
    for (const DialogCase &dialogCase : cases) {
        const QString place = u"dialog "_qs + dialogCase.name;
        placesOfTheWalk.insert(place);
        if (!inThisShard(ordinal++))
            continue;
        bool laidOut = true;
        // The sizes, the page looks' size at a scale of 2, and the least
        // window's and a laptop's at a fractional scale.
        for (const auto &[size, scale] :
             {std::pair{QSize(800, 600), 1.0}, std::pair{QSize(1366, 768), 1.0}, std::pair{QSize(1920, 1080), 1.0},
              std::pair{kScale2Size, 2.0}, std::pair{QSize(800, 600), 1.5}, std::pair{QSize(1366, 768), 1.5}}) {
            // (A page a way goes through is not looked at on a screen whose
            // scale changed under it: its list may still be laying out anew.)
            if (dialogCase.byWay && scale == 1.5)
                continue;
            QString look = QString::number(size.width()) + u'x' + QString::number(size.height());
            if (scale != 1)
                look += u" at scale "_qs + QString::number(scale);
            SCOPED_TRACE((place + u" at "_qs + look).toStdString());
            ASSERT_NO_FATAL_FAILURE(take(Look{size, true, false, true, {}, false, scale}));
            QPointer<QWidget> dialog = dialogCase.open();
            // (Its way said why, and the other dialogs are looked at still.)
            if (!dialog && dialogCase.byWay) {
                laidOut = false;
                break;
            }
            ASSERT_TRUE(dialog) << "not opened";
            current = dialog;
            ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
            QWidget *measured = dialog;
            if (auto *sheet = qobject_cast<BottomSheet *>(dialog.data()))
                measured = sheet->panel();
            const QStringList found = auditDialogStates(measured, dialogCase.states, size,
                                                        fileName(place + u'_' + look), dialogCase.showsMessages);
            for (const QString &finding : found)
                findings[place + u": "_qs + finding] << look;
            if (dialogCase.close)
                dialogCase.close();
            else if (auto *sheet = qobject_cast<BottomSheet *>(dialog.data()))
                sheet->close();
            else if (auto *asDialog = qobject_cast<QDialog *>(dialog.data()))
                asDialog->reject();
            // What was typed into it is dropped where the client asks first.
            // (Whoever opened it deletes it.)
            ASSERT_TRUE(waitUntil([&] {
                if (auto *discard = shown<QAbstractButton>(u"dropInputDiscard"_qs))
                    discard->click();
                return !dialog || !dialog->isVisible();
            })) << "not closed";
            if (dialogCase.byWay) {
                // What the way opened it from (a dialog over which it opened)
                // goes too, before the next look opens it again.
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (auto *leading = qobject_cast<QDialog *>(top); leading && leading->isVisible())
                        leading->reject();
                }
                closePages();
                // The code that opened it goes on once it finished (on the
                // event loop), before the next look opens it again.
                ASSERT_TRUE(testing::drainEvents());
            }
        }
        if (dialogCase.byWay && laidOut)
            laidOutByWay << dialogCase.name;
        auditedHere.insert(place);
    }
    std::cout << "dialogs laid out by their way: " << laidOutByWay.join(u"; "_qs).toStdString() << std::endl;
    std::cout << "dialogs whose checks were looked at by their way: " << formsChecked.join(u"; "_qs).toStdString()
              << std::endl;
    formsChecked.clear();
    if (inThisShard(0))
        std::cout << "dialogs no look lays out: " << testing::dialogsTheStandInDoesNotReach().join(u"; "_qs).toStdString()
                  << std::endl;
}

// The room the shell gives a page is the room layout tests lay screens out
// at (testing/screen_sizes.h), with the chat beside the page and without.
TEST_F(LayoutAudit, LayoutTestsLayScreensOutInTheRoomTheShellGives)
{
    if (!inThisShard(0))
        GTEST_SKIP() << "checked by the first shard";
    const auto sizeNamed = [](const char *name) {
        for (const testing::ScreenSize &size : testing::kScreenSizes) {
            if (std::string_view(size.name) == name)
                return size.size;
        }
        ADD_FAILURE() << "no screen size " << name;
        return QSize();
    };
    const struct
    {
        Look look;
        bool chat;
        const char *size;
    } rooms[] = {
        {kWideExtended, false, "beside the expanded rail at 1280x800"},
        {kSmallExtended, false, "beside the expanded rail at 800x600"},
        {kWideExtended, true, "beside the expanded rail and the chat at 1280x800"},
        {kWideCollapsed, true, "beside the rail and the chat at 1280x800"},
        // The rail folds beside the chat, whatever the user chose.
        {kSmallExtended, true, "beside the chat at 800x600"},
        {kSmallCollapsed, true, "beside the chat at 800x600"},
    };
    shell()->router().go(u"/goals"_qs);
    auto &chat = shell()->providers().read(halvo_pluggable_ui::chatProvider);
    for (const auto &room : rooms) {
        SCOPED_TRACE(room.size);
        ASSERT_NO_FATAL_FAILURE(take(room.look));
        if (!room.chat) {
            chat.setPanelMode(halvo_pluggable_ui::ChatPanelMode::closed);
            ASSERT_TRUE(waitUntil([&] { return shell()->shell()->railShownExtended() == room.look.railExtended; }));
        }
        QWidget *page = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            page = shell()->currentPage();
            return page && page->size() == sizeNamed(room.size);
        })) << "the page is " << (page ? page->width() : 0) << " x " << (page ? page->height() : 0);
    }
}

// The rail shows its entries whole at the sizes and scales users have, from
// 800 x 600 up, folded and extended: wherever its list stands scrolled, no
// entry is cut by the list's edge (a name cut through its letters, an icon
// without its name) and no name is cut with "…".
TEST_F(LayoutAudit, TheRailShowsWholeEntriesWhereverItsListStands)
{
    if (!inThisShard(1 % shard().count))
        GTEST_SKIP() << "checked by the second shard";
    shell()->router().go(u"/goals"_qs);
    // 800 x 600 at scales of 1 and 1.25; 1920 x 1200 and 3000 x 2000 device
    // pixels at a scale of 2, 1920 x 1080 and 2256 x 1504 at 1.5.
    const QList<std::pair<QSize, qreal>> screens{{{800, 600}, 1.0},   {{800, 600}, 1.25},  {{960, 600}, 2.0},
                                                 {{1500, 1000}, 2.0}, {{1280, 720}, 1.5}, {{1504, 1002}, 1.5}};
    QSet<bool> formsShown;
    for (const auto &[size, scale] : screens) {
        for (const bool extended : {false, true}) {
            const Look look{size, extended, false, false, {}, true, scale};
            SCOPED_TRACE(look.name().toStdString());
            ASSERT_NO_FATAL_FAILURE(take(look));
            auto *rail = shown<QWidget>(u"shellNavigationRail"_qs);
            ASSERT_TRUE(rail);
            formsShown.insert(shell()->shell()->railShownExtended());
            auto *list = rail->findChild<QScrollArea *>();
            ASSERT_TRUE(list);
            QScrollBar *bar = list->verticalScrollBar();
            // Longer than the rail at each of these sizes: the list's edge
            // falls somewhere in an entry at some place of the scroll.
            ASSERT_GT(bar->maximum(), 0) << "the whole list fits: nothing is checked at its edge";
            const int start = bar->value();
            QStringList found;
            for (int at = 0;; at = std::min(at + 7, bar->maximum())) {
                bar->setValue(at);
                QApplication::processEvents();
                addOnce(found, testing::auditLayout(&window, rail));
                if (at == bar->maximum())
                    break;
            }
            bar->setValue(start);
            for (const QString &finding : found)
                findings[u"rail: "_qs + finding] << look.name();
            if (!found.isEmpty()) {
                const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR) + u"/layout_audit"_qs;
                QDir().mkpath(folder);
                window.grab().save(folder + u"/rail_"_qs + fileName(look.name()) + u".png"_qs, nullptr, kQuickPng);
            }
        }
    }
    EXPECT_EQ(formsShown, (QSet<bool>{false, true})) << "the rail did not show in both its forms";
}

// The audit itself: each rule on a small window holding its fault, which it
// must find, and then the same widgets made whole, which it must pass.
namespace {

struct PlantedFault
{
    const char *rule;
    const char *finding; // a part of what the audit must say
    std::function<void(QWidget &window)> plant;
    std::function<void(QWidget &window)> mend;
    // How the window is audited: testing::auditLayout when unset.
    std::function<QStringList(QWidget &window)> audit = {};
};

const QString kLongText = u"A text far wider than its place in the window"_qs;

template <typename T>
T *put(QWidget &window, T *widget, QRect at, const QString &name = u"planted"_qs)
{
    widget->setParent(&window);
    widget->setObjectName(name);
    widget->setGeometry(at);
    return widget;
}

template <typename T = QWidget>
T *planted(QWidget &window, const QString &name = u"planted"_qs)
{
    return window.findChild<T *>(name);
}

void fitWidth(QWidget *widget)
{
    widget->resize(widget->sizeHint().width() + 4, widget->height());
}

// A row of chips wider than the strip that holds it.
QScrollArea *chipStrip(QWidget &window)
{
    auto *strip = put(window, new QScrollArea, {10, 10, 150, 48});
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    auto *row = new QWidget;
    auto *chips = new QHBoxLayout(row);
    for (const QString &chip : {u"Terminal"_qs, u"Vorschau"_qs, u"Dokumente"_qs, u"Verlauf"_qs})
        chips->addWidget(new QPushButton(chip));
    strip->setWidget(row);
    return strip;
}

QTreeWidget *itemView(QWidget &window, Qt::TextElideMode elide, int column)
{
    auto *view = put(window, new QTreeWidget, {10, 10, 380, 120});
    view->setHeaderHidden(true);
    view->setColumnCount(1);
    view->header()->setStretchLastSection(false);
    view->setTextElideMode(elide);
    view->setColumnWidth(0, column);
    view->addTopLevelItem(new QTreeWidgetItem(QStringList{u"Open since Monday morning"_qs}));
    return view;
}

QTabBar *tabBar(QWidget &window, Qt::TextElideMode elide)
{
    auto *bar = put(window, new QTabBar, {10, 10, 90, 32});
    bar->setElideMode(elide);
    bar->setUsesScrollButtons(elide == Qt::ElideNone);
    for (const QString &tab : {u"Chat mit dem Agenten"_qs, u"Protokoll des Laufs"_qs, u"Terminal"_qs})
        bar->addTab(tab);
    return bar;
}

// A pane that scrolls a column of rows, standing at its end as the chat's
// list does: a label cut at its top, another row placed past its end.
QScrollArea *scrolledPane(QWidget &window)
{
    auto *pane = put(window, new QScrollArea, {10, 10, 200, 120}, u"pane"_qs);
    auto *content = new QWidget;
    content->resize(170, 400);
    put(*content, new QLabel(kLongText), {10, 10, 60, 24});
    put(*content, new QLabel(u"Mittwoch"_qs), {10, 200, 120, 24}, u"middleRow"_qs);
    put(*content, new QLabel(u"Freitag"_qs), {10, 360, 120, 24}, u"lastRow"_qs);
    pane->setWidget(content);
    return pane;
}

QStringList auditScrolledPane(QWidget &window)
{
    auto *pane = planted<QScrollArea>(window, u"pane"_qs);
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
    QList<QPointer<QWidget>> rows;
    for (QWidget *row : pane->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        rows << row;
    return testing::auditScrolledThrough(&window, pane, pane, rows);
}

// Rows of buttons down to the window's bottom: a message finds no free
// place among them.
void fullOfButtons(QWidget &window)
{
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (int row = 0; row < 8; ++row) {
        auto *line = new QHBoxLayout;
        line->setSpacing(2);
        for (int at = 0; at < 3; ++at) {
            auto *button = new QPushButton(u"Knopf %1"_qs.arg(row * 3 + at + 1));
            button->setObjectName(u"planted"_qs);
            button->setProperty("row", row);
            button->setFixedHeight(35);
            line->addWidget(button);
        }
        column->addLayout(line);
    }
    column->addStretch(1);
}

// A dialog whose message comes after it opened.
QList<DialogState> messageStates(QWidget &window, const QString &message)
{
    QLabel *label = planted<QLabel>(window);
    return {{u"as it opens"_qs, [label] { label->setText(u"Kurz"_qs); }},
            {u"with its message"_qs, [label, message] { label->setText(message); }}};
}

void dialogWithMessage(QWidget &window)
{
    auto *column = new QVBoxLayout(&window);
    auto *label = new QLabel(u"Kurz"_qs);
    label->setObjectName(u"planted"_qs);
    column->addWidget(label);
    column->addStretch(1);
}

// The planted dialog audited on a screen of `size` at a scale of 1.5, as
// the dialogs are.
QStringList dialogOnScaledScreen(QWidget &window, QSize size)
{
    if (!testing::useScreenOfSize(size, 1.5))
        return {u"no screen at a scale of 1.5"_qs};
    window.move(40, 40);
    QApplication::processEvents();
    return auditDialogStates(&window, messageStates(window, u"Kurz"_qs), size, {});
}

// A planted dialog whose least size (`least`, 0 where it has none) takes it
// beyond its screen of `size` at a scale of 1.5.
PlantedFault beyondScaledScreen(const char *rule, QSize size, QSize least)
{
    return {rule, "dialog beyond its screen",
            [least](QWidget &w) {
                dialogWithMessage(w);
                w.setMinimumSize(least);
            },
            [](QWidget &w) {
                w.setMinimumSize(0, 0);
                w.resize(400, 300);
            },
            [size](QWidget &w) { return dialogOnScaledScreen(w, size); }};
}

// The planted label cut to a few letters more than the least, with a
// button taking the room beside it.
void elidedBesideAButton(QWidget &window)
{
    planted(window)->resize(120, 24);
    put(window, new QPushButton(u"Speichern"_qs), {136, 10, 250, 24}, u"beside"_qs)->show();
}

// A label that asks for less than its text takes: given what it asks for,
// it draws its text cut.
class ShortAskingLabel final : public halvo_pluggable_ui::ElidedLabel
{
public:
    using ElidedLabel::ElidedLabel;
    QSize sizeHint() const override { return ElidedLabel::sizeHint() - QSize(8, 0); }
};

// A button that draws its own focus ring `inset` pixels inside its edge.
class RingedButton final : public QPushButton
{
public:
    RingedButton(const QString &text, int inset)
        : QPushButton(text)
        , m_inset(inset)
    {
    }
    void setInset(int inset)
    {
        m_inset = inset;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPushButton::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setPen(QPen(QColor(0x15, 0x65, 0xc0), 2));
        painter.drawRect(QRectF(rect()).adjusted(m_inset, m_inset, -m_inset, -m_inset));
    }

private:
    int m_inset;
};

// A form's full-width button as high as it asks to be, its style sheet
// giving the focus a border of `focusBorder` pixels.
void buttonWithFocusBorder(QWidget &window, int focusBorder)
{
    auto *button = planted<QPushButton>(window);
    if (!button) {
        button = put(window, new QPushButton(u"Register Agent"_qs), {10, 10, 380, 30});
        button->setFocusPolicy(Qt::StrongFocus);
    }
    const QString sheet = u"QPushButton { border: 1px solid #8a8a8a; border-radius: 4px; padding: 6px 12px; }"_qs;
    button->setStyleSheet(focusBorder > 0 ? sheet + u" QPushButton:focus { border: %1px solid #1565c0; }"_qs.arg(focusBorder)
                                          : sheet);
    button->setFixedHeight(button->sizeHint().height());
}

// The window's focus rings looked at on a screen at a scale of 2.
QStringList focusRingsAtScale2(QWidget &window)
{
    if (!testing::useScreenOfSize({800, 600}, 2))
        return {u"no screen at a scale of 2"_qs};
    QApplication::processEvents();
    return testing::auditFocusRings(&window);
}

// A row of a list that opens on a click, `width` wide: the name at its
// start, a menu at its end.
void rowWithMenu(QWidget &window, int width)
{
    window.resize(1500, 300);
    auto *row = put(window, new QWidget, {10, 10, width, 48}, u"plantedRow"_qs);
    row->setCursor(Qt::PointingHandCursor);
    auto *line = new QHBoxLayout(row);
    line->addWidget(new QLabel(u"Ada Lovelace"_qs, row), 1);
    auto *menu = new QToolButton(row);
    menu->setText(u"⋮"_qs);
    line->addWidget(menu);
}

const std::vector<PlantedFault> &plantedFaults()
{
    static const std::vector<PlantedFault> faults{
        // A focused button's border narrows its label's room, which cuts its
        // descenders ("Reqister").
        {"focus border over a label", "focus ring over label: planted",
         [](QWidget &w) { buttonWithFocusBorder(w, 4); },
         [](QWidget &w) { buttonWithFocusBorder(w, 0); },
         focusRingsAtScale2},
        {"focus ring drawn on a label's glyphs", "focus ring over label: planted",
         [](QWidget &w) { put(w, new RingedButton(u"Create Recipient"_qs, 12), {10, 10, 200, 32}); },
         [](QWidget &w) { static_cast<RingedButton *>(planted<QPushButton>(w))->setInset(1); },
         focusRingsAtScale2},
        // A list of navigation entries whose view's edge falls in an entry;
        // whole where the view leaves that entry out.
        {"navigation entry cut by its list's edge", "navigation entry cut: navItem:2",
         [](QWidget &w) {
             auto *list = put(w, new QScrollArea, {10, 10, 100, 150});
             auto *column = new QWidget;
             auto *rows = new QVBoxLayout(column);
             rows->setContentsMargins(0, 0, 0, 0);
             rows->setSpacing(0);
             for (int i = 0; i < 5; ++i) {
                 auto *entry = new QPushButton(u"Eintrag %1"_qs.arg(i));
                 entry->setObjectName(u"navItem:%1"_qs.arg(i));
                 entry->setFixedHeight(60);
                 halvo_pluggable_ui::markAsNavigationEntry(entry);
                 rows->addWidget(entry);
             }
             list->setWidget(column);
         },
         [](QWidget &w) {
             QWidget *view = w.findChild<QScrollArea *>()->viewport();
             view->setMask(QRect(0, 0, view->width(), 120));
         }},
        {"navigation entry's name cut", "text cut: navItem:autofahren",
         [](QWidget &w) {
             auto *entry = put(w, new QPushButton, {10, 10, 72, 72}, u"navItem:autofahren"_qs);
             entry->setAccessibleName(u"Autofahr-Modus"_qs);
             entry->setProperty("shownLabel", u"Autofa…"_qs);
             halvo_pluggable_ui::markAsNavigationEntry(entry);
         },
         [](QWidget &w) { planted(w, u"navItem:autofahren"_qs)->setProperty("shownLabel", u"Autofahr-\nModus"_qs); }},
        // A field whose own sheet takes the kit's padding away: its caret
        // touches the focus frame.
        {"field text against its frame", "field text against its frame: planted",
         [](QWidget &w) {
             put(w, new QLineEdit(u"Hallo"_qs), {10, 10, 200, 32})
                 ->setStyleSheet(u"QLineEdit { border: 1px solid gray; padding: 0; }"_qs);
         },
         [](QWidget &w) { planted(w)->setStyleSheet(u"QLineEdit { border: 1px solid gray; padding: 0 6px; }"_qs); }},
        {"label cut", "text cut: planted",
         [](QWidget &w) { put(w, new QLabel(kLongText), {10, 10, 60, 24}); },
         [](QWidget &w) { fitWidth(planted(w)); }},
        {"chip cut with room beside it", "cut with room beside it: planted",
         [](QWidget &w) { put(w, new halvo_pluggable_ui::ElidedLabel(u"Antwort erhalten"_qs), {10, 10, 70, 24}); },
         [](QWidget &w) { fitWidth(planted(w)); }},
        {"chip cut in the width it asks for", "cut with room: planted",
         [](QWidget &w) {
             auto *chip = put(w, new ShortAskingLabel(u"Antwort erhalten"_qs), {10, 10, 40, 24});
             chip->resize(chip->sizeHint());
         },
         [](QWidget &w) { planted(w)->resize(planted(w)->sizeHint() + QSize(8, 0)); }},
        {"field wider than the readable measure", "wider than the readable measure: planted",
         [](QWidget &w) {
             w.resize(1500, 300);
             put(w, new QLineEdit(u"https://hooks.example.org/feedback"_qs), {10, 10, 1300, 32});
         },
         [](QWidget &w) { planted(w)->resize(halvo_pluggable_ui::kReadableWidth, 32); }},
        {"running text wider than the readable measure", "wider than the readable measure: planted",
         [](QWidget &w) {
             w.resize(1500, 300);
             put(w, new QLabel(kLongText.repeated(6)), {10, 10, 1300, 120})->setWordWrap(true);
         },
         [](QWidget &w) { planted(w)->resize(halvo_pluggable_ui::kReadableWidth, 200); }},
        {"row whose menu stands far from its name", "row parts far apart: QToolButton in plantedRow",
         [](QWidget &w) { rowWithMenu(w, 1300); },
         [](QWidget &w) { planted(w, u"plantedRow"_qs)->resize(halvo_pluggable_ui::kReadableWidth, 48); }},
        {"label elided to nothing", "text cut down to nothing: planted",
         [](QWidget &w) { put(w, new halvo_pluggable_ui::ElidedLabel(kLongText), {10, 10, 24, 24}); },
         [](QWidget &w) { elidedBesideAButton(w); }},
        {"title elided to nothing", "text cut down to nothing: planted",
         [](QWidget &w) { put(w, new halvo_pluggable_ui::ElidedTitleLabel(kLongText), {10, 10, 24, 24}); },
         [](QWidget &w) { elidedBesideAButton(w); }},
        {"wrapped label with a word wider than its line", "the word \"Donaudampfschifffahrtsgesellschaft\"",
         [](QWidget &w) {
             put(w, new QLabel(u"Die Donaudampfschifffahrtsgesellschaft fährt"_qs), {10, 10, 80, 120})
                 ->setWordWrap(true);
         },
         [](QWidget &w) { planted(w)->resize(360, 120); }},
        {"wrapped label taller than its place", "px, the label is",
         [](QWidget &w) { put(w, new QLabel(kLongText + u' ' + kLongText), {10, 10, 120, 20})->setWordWrap(true); },
         [](QWidget &w) { planted(w)->resize(120, 200); }},
        {"rich text label cut", "text cut: planted \"<b>A text</b>",
         [](QWidget &w) {
             auto *label = put(w, new QLabel(u"<b>A text</b> far wider than its place"_qs), {10, 10, 60, 24});
             label->setTextFormat(Qt::RichText);
         },
         [](QWidget &w) { planted(w)->resize(380, 24); }},
        {"wrapped rich text taller than its place", "lays out",
         [](QWidget &w) {
             auto *label = put(w, new QLabel(u"<p><b>A text</b> far wider than its place in the window</p>"_qs),
                               {10, 10, 120, 20});
             label->setTextFormat(Qt::RichText);
             label->setWordWrap(true);
         },
         [](QWidget &w) { planted(w)->resize(120, 200); }},
        {"markdown label cut", "text cut: planted",
         [](QWidget &w) {
             auto *label = put(w, new QLabel(u"**A text** far wider than its place"_qs), {10, 10, 60, 24});
             label->setTextFormat(Qt::MarkdownText);
         },
         [](QWidget &w) { planted(w)->resize(380, 24); }},
        {"push button cut", "text cut: planted \"A button with a long text\"",
         [](QWidget &w) { put(w, new QPushButton(u"A button with a long text"_qs), {10, 10, 60, 30}); },
         [](QWidget &w) { fitWidth(planted(w)); }},
        {"push button elided to nothing", "text cut down to nothing: planted",
         [](QWidget &w) { put(w, new QPushButton(u"Op…"_qs), {10, 10, 80, 30}); },
         [](QWidget &w) { planted<QPushButton>(w)->setText(u"Open…"_qs); }},
        {"tool button cut", "text cut: planted \"A tool with a long text\"",
         [](QWidget &w) {
             put(w, new QToolButton, {10, 10, 50, 30})->setText(u"A tool with a long text"_qs);
         },
         [](QWidget &w) { fitWidth(planted(w)); }},
        {"drop-down cut", "text cut: planted \"A long choice in a drop-down\"",
         [](QWidget &w) { put(w, new QComboBox, {10, 10, 80, 30})->addItem(u"A long choice in a drop-down"_qs); },
         [](QWidget &w) { fitWidth(planted(w)); }},
        {"fitting drop-down cut down to nothing", "text cut down to nothing: planted",
         [](QWidget &w) {
             put(w, new halvo_pluggable_ui::FittingComboBox, {10, 10, 56, 30})
                 ->addItem(u"A long choice in a drop-down"_qs);
         },
         [](QWidget &w) { planted(w)->resize(160, 30); }},
        {"tabs beyond their bar", "tabs beyond their bar: planted",
         [](QWidget &w) { tabBar(w, Qt::ElideNone); },
         [](QWidget &w) { planted(w)->resize(380, 32); }},
        {"tab elided to nothing", "text cut down to nothing: planted: the tab",
         [](QWidget &w) { tabBar(w, Qt::ElideRight); },
         [](QWidget &w) { planted(w)->resize(380, 32); }},
        {"check box cut", "text cut: planted \"A check box with a long text\"",
         [](QWidget &w) { put(w, new QCheckBox(u"A check box with a long text"_qs), {10, 10, 60, 24}); },
         [](QWidget &w) { fitWidth(planted(w)); }},
        {"radio button cut", "text cut: planted \"A radio button with a long text\"",
         [](QWidget &w) { put(w, new QRadioButton(u"A radio button with a long text"_qs), {10, 10, 60, 24}); },
         [](QWidget &w) { fitWidth(planted(w)); }},
        {"item not elided cut", "text cut: planted: the item",
         [](QWidget &w) { itemView(w, Qt::ElideNone, 60); },
         [](QWidget &w) { planted<QTreeWidget>(w)->setColumnWidth(0, 360); }},
        {"item elided to nothing", "text cut down to nothing: planted: the item",
         [](QWidget &w) { itemView(w, Qt::ElideRight, 40); },
         [](QWidget &w) { planted<QTreeWidget>(w)->setColumnWidth(0, 360); }},
        {"controls overlap", "controls overlap: planted \"First\" and second \"Second\"",
         [](QWidget &w) {
             put(w, new QPushButton(u"First"_qs), {10, 10, 100, 30});
             put(w, new QPushButton(u"Second"_qs), {60, 20, 100, 30}, u"second"_qs);
             // A control in a card that takes the click is not over it.
             auto *card = put(w, new QFrame, {200, 100, 180, 60}, u"someCard"_qs);
             card->setCursor(Qt::PointingHandCursor);
             (new QPushButton(u"Inner"_qs, card))->setGeometry(10, 10, 80, 30);
         },
         [](QWidget &w) { planted(w, u"second"_qs)->move(60, 50); }},
        {"text under a control", "text under a control: planted \"5 reports\" and field",
         [](QWidget &w) {
             put(w, new QLabel(u"5 reports"_qs), {70, 10, 80, 24});
             put(w, new QLineEdit, {10, 10, 80, 24}, u"field"_qs);
         },
         [](QWidget &w) { planted(w, u"field"_qs)->move(10, 50); }},
        {"sideways scroll for text", "sideways scroll for text: planted",
         [](QWidget &w) {
             auto *pane = put(w, new QScrollArea, {10, 10, 150, 100});
             pane->setWidget(new QLabel(kLongText + kLongText));
         },
         [](QWidget &w) {
             auto *pane = planted<QScrollArea>(w);
             static_cast<QLabel *>(pane->widget())->setWordWrap(true);
             pane->setWidgetResizable(true);
         }},
        {"sideways scroll for a field", "sideways scroll for a control: planted",
         [](QWidget &w) {
             auto *pane = put(w, new QScrollArea, {10, 10, 150, 100});
             pane->setWidgetResizable(true);
             auto *content = new QWidget;
             auto *column = new QVBoxLayout(content);
             auto *field = new QLineEdit;
             field->setObjectName(u"paneField"_qs);
             field->setMinimumWidth(300);
             column->addWidget(field);
             pane->setWidget(content);
         },
         [](QWidget &w) {
             planted(w, u"paneField"_qs)->setMinimumWidth(0);
             auto *pane = planted<QScrollArea>(w);
             pane->widget()->resize(pane->viewport()->width(), pane->widget()->height());
         }},
        {"text beyond a view that cannot scroll sideways", "text cut: paneText",
         [](QWidget &w) {
             auto *pane = put(w, new QScrollArea, {10, 10, 150, 100});
             pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             pane->setWidgetResizable(true);
             auto *text = new QLabel(kLongText);
             text->setObjectName(u"paneText"_qs);
             pane->setWidget(text);
         },
         [](QWidget &w) { planted(w, u"paneText"_qs)->setProperty("wordWrap", true); }},
        {"floating control over a control", "floating control covers: feedbackTriggerDot lies on someCard",
         [](QWidget &w) {
             auto *card = put(w, new QFrame, {200, 100, 180, 60}, u"someCard"_qs);
             card->setCursor(Qt::PointingHandCursor);
             put(w, new QWidget, {360, 110, 20, 20}, u"feedbackTriggerDot"_qs);
         },
         [](QWidget &w) { planted(w, u"feedbackTriggerDot"_qs)->move(360, 250); }},
        // The closed chat's button stands beside the page, not in it: the
        // page's audit takes it in too.
        {"chat button over a page's control", "floating control covers: chatFab lies on saveSettings",
         [](QWidget &w) {
             auto *page = put(w, new QWidget, {0, 0, 400, 300}, u"plantedPage"_qs);
             auto *save = new QPushButton(u"Save"_qs, page);
             save->setObjectName(u"saveSettings"_qs);
             save->setGeometry(10, 250, 380, 40);
             put(w, new QToolButton, {330, 240, 56, 56}, u"chatFab"_qs);
         },
         [](QWidget &w) { planted(w, u"chatFab"_qs)->move(330, 310); },
         [](QWidget &w) { return testing::auditLayout(&w, planted(w, u"plantedPage"_qs)); }},
        {"message bar over a control", "message covers: messageBar",
         [](QWidget &w) {
             put(w, new QPushButton(u"Screenshot"_qs), {150, 250, 100, 30}, u"screenshotButton"_qs);
             put(w, new QWidget, {100, 240, 200, 40}, u"messageBar"_qs);
         },
         [](QWidget &w) { planted(w, u"messageBar"_qs)->move(100, 190); }},
        {"message bar outside its page", "message outside its page: messageBar",
         [](QWidget &w) {
             auto *page = put(w, new QWidget, {0, 0, 300, 300}, u"plantedPage"_qs);
             halvo_pluggable_ui::markAsMessageArea(page);
             auto *bar = put(w, new QWidget, {200, 240, 200, 40}, u"messageBar"_qs);
             bar->setProperty("messageArea", QVariant::fromValue<QObject *>(page));
         },
         [](QWidget &w) { planted(w, u"messageBar"_qs)->move(50, 240); }},
        // The shell's room shows one page at a time: the message of the
        // page the user left stays with it.
        {"message bar over another page", "message over another page: messageBar",
         [](QWidget &w) {
             auto *pages = put(w, new QStackedWidget, {0, 0, 300, 300}, u"plantedPages"_qs);
             halvo_pluggable_ui::markAsMessageArea(pages);
             auto *left = new QWidget;
             left->setObjectName(u"left"_qs);
             pages->addWidget(left);
             pages->addWidget(new QWidget);
             pages->setCurrentIndex(1);
             auto *bar = put(w, new QWidget, {50, 240, 200, 40}, u"messageBar"_qs);
             bar->setProperty("messageArea", QVariant::fromValue<QObject *>(pages));
             bar->setProperty("messagePage", QVariant::fromValue<QObject *>(left));
         },
         [](QWidget &w) { planted<QStackedWidget>(w, u"plantedPages"_qs)->setCurrentIndex(0); }},
        {"text view taller than its place", "lays out",
         [](QWidget &w) {
             put(w, new halvo_pluggable_ui::WrappingText(kLongText + u' ' + kLongText), {10, 10, 120, 20});
         },
         [](QWidget &w) { planted(w)->resize(120, 200); }},
        {"text view cut by an ancestor", "cut by holder",
         [](QWidget &w) {
             auto *holder = put(w, new QWidget, {10, 10, 200, 30}, u"holder"_qs);
             auto *text = new halvo_pluggable_ui::WrappingText(kLongText + u' ' + kLongText, holder);
             text->setObjectName(u"planted"_qs);
             text->setGeometry(0, 0, 200, 120);
         },
         [](QWidget &w) { planted(w, u"holder"_qs)->resize(200, 130); }},
        {"text view with a word wider than its line", "text cut: planted: a word of",
         [](QWidget &w) {
             auto *text = put(w, new halvo_pluggable_ui::WrappingText(u"x"_qs.repeated(120)), {10, 10, 120, 200});
             text->setWordWrapMode(QTextOption::WordWrap);
         },
         [](QWidget &w) {
             planted<QTextEdit>(w)->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
         }},
        {"strip that scrolls without a sign", "strip scrolls without a sign: planted",
         [](QWidget &w) { chipStrip(w); },
         [](QWidget &w) { planted<QScrollArea>(w)->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded); }},
        // The kit's strip shows a fade with an arrow where chips lie past an
        // edge; a strip whose end shows something else is the fault.
        {"kit strip without its edge sign", "strip scrolls without a sign: planted",
         [](QWidget &w) {
             auto *strip = put(w, new halvo_pluggable_ui::ChipStrip, {10, 10, 150, 48});
             for (const QString &chip : {u"Terminal"_qs, u"Vorschau"_qs, u"Dokumente"_qs, u"Verlauf"_qs})
                 strip->addChip(new QPushButton(chip));
             strip->findChild<QWidget *>(u"chipStripMoreEnd"_qs)->setObjectName(u"somethingElse"_qs);
         },
         [](QWidget &w) {
             planted<halvo_pluggable_ui::ChipStrip>(w)->findChild<QWidget *>(u"somethingElse"_qs)->setObjectName(
                 u"chipStripMoreEnd"_qs);
         }},
        // The audit sees what the pane shows only once it scrolled there.
        {"cut text scrolled out of view", "text cut: planted",
         [](QWidget &w) { scrolledPane(w); },
         [](QWidget &w) { planted<QLabel>(w)->setText(u"Montag"_qs); }, auditScrolledPane},
        {"row never in view", "never in view: lastRow",
         [](QWidget &w) {
             scrolledPane(w);
             planted<QLabel>(w)->setText(u"Montag"_qs);
             planted(w, u"lastRow"_qs)->move(10, 420);
         },
         [](QWidget &w) { planted(w, u"lastRow"_qs)->move(10, 360); }, auditScrolledPane},
        {"a message with no free place lies over a control", "message covers: messageBar lies on planted",
         [](QWidget &w) { fullOfButtons(w); },
         [](QWidget &w) {
             for (QPushButton *button : w.findChildren<QPushButton *>()) {
                 if (button->property("row").toInt() >= 5)
                     button->hide();
             }
         },
         [](QWidget &w) { return auditWithMessage(&w, &w); }},
        {"dialog widened by its message", "with its message: dialog changes width",
         [](QWidget &w) { dialogWithMessage(w); },
         [](QWidget &w) { planted<QLabel>(w)->setWordWrap(true); },
         [](QWidget &w) {
             return auditDialogStates(&w, messageStates(w, kLongText + u' ' + kLongText), {800, 600}, {});
         }},
        // A sheet's panel is audited alone, with what floats over the window.
        {"message over a sheet's control", "message covers: messageBar lies on sheetButton",
         [](QWidget &w) {
             auto *panel = put(w, new QWidget, {0, 150, 400, 150}, u"sheetPanel"_qs);
             (new QPushButton(u"Speichern"_qs, panel))->setGeometry(20, 20, 120, 30);
             panel->findChild<QPushButton *>()->setObjectName(u"sheetButton"_qs);
             put(w, new QWidget, {10, 160, 200, 40}, u"messageBar"_qs);
         },
         [](QWidget &w) { planted(w, u"messageBar"_qs)->move(10, 20); },
         [](QWidget &w) { return testing::auditLayout(&w, planted(w, u"sheetPanel"_qs)); }},
        // A message that takes no room while hidden pushes the button under
        // it down as it shows.
        {"controls moved by a message", "controls move when a message shows: plantedButton",
         [](QWidget &w) {
             auto *column = new QVBoxLayout(&w);
             auto *label = new QLabel;
             label->setObjectName(u"planted"_qs);
             label->hide();
             column->addWidget(label);
             auto *button = new QPushButton(u"Speichern"_qs);
             button->setObjectName(u"plantedButton"_qs);
             column->addWidget(button);
             column->addStretch(1);
         },
         [](QWidget &w) { halvo_pluggable_ui::keepMessageRoom(planted<QLabel>(w)); },
         [](QWidget &w) {
             QLabel *label = planted<QLabel>(w);
             return auditDialogStates(&w,
                                      {{u"as it opens"_qs, [label] { label->hide(); }},
                                       {u"with its message"_qs,
                                        [label] {
                                            label->setText(u"Die Adresse nennt keinen Server."_qs);
                                            label->show();
                                        }}},
                                      {800, 600}, {});
         }},
        // A check's message under a field that the user has edited since.
        {"stale field message", "stale field message: required",
         [](QWidget &w) {
             auto *column = new QVBoxLayout(&w);
             auto *field = new QLineEdit;
             field->setObjectName(u"plantedField"_qs);
             column->addWidget(field);
             auto *message = new QLabel;
             message->setObjectName(u"required"_qs);
             halvo_pluggable_ui::keepMessageRoom(message);
             message->hide();
             column->addWidget(message);
             auto *submit = new QPushButton(u"Anlegen"_qs);
             submit->setObjectName(u"plantedSubmit"_qs);
             QObject::connect(submit, &QPushButton::clicked, message, [field, message] {
                 message->setText(u"Pflichtfeld"_qs);
                 message->setVisible(field->text().isEmpty());
             });
             column->addWidget(submit);
             column->addStretch(1);
         },
         [](QWidget &w) {
             auto *message = planted<QLabel>(w, u"required"_qs);
             halvo_pluggable_ui::dropMessageWhenEdited(planted<QLineEdit>(w, u"plantedField"_qs), message,
                                                       [message] { message->hide(); });
         },
         [](QWidget &w) {
             auto *submit = planted<QPushButton>(w, u"plantedSubmit"_qs);
             auto *message = planted<QLabel>(w, u"required"_qs);
             return auditDialogStates(&w,
                                      {{u"as it opens"_qs, [message] { message->hide(); }},
                                       {u"with its checks"_qs, [submit] { submit->click(); }}},
                                      {800, 600}, {});
         }},
        {"dialog too high for its screen", "dialog beyond its screen",
         [](QWidget &w) {
             dialogWithMessage(w);
             w.setMinimumHeight(620);
         },
         [](QWidget &w) {
             w.setMinimumHeight(0);
             w.resize(400, 300);
         },
         [](QWidget &w) { return auditDialogStates(&w, messageStates(w, u"Kurz"_qs), {800, 600}, {}); }},
        // On the least window's screen and a laptop's, at a fractional scale.
        beyondScaledScreen("dialog taller than its screen at 800 x 600 at 1.5", {800, 600}, {0, 640}),
        beyondScaledScreen("dialog wider than its screen at 1366 x 768 at 1.5", {1366, 768}, {1400, 0}),
        // A dialog laid out on a screen of another size than the look's
        // sizes itself against that screen.
        {"dialog on another screen than the look's", "laid out on another screen",
         [](QWidget &w) {
             dialogWithMessage(w);
             w.setProperty("look", QSize(1920, 1080));
         },
         [](QWidget &w) { w.setProperty("look", QSize(800, 600)); },
         [](QWidget &w) {
             return auditDialogStates(&w, messageStates(w, u"Kurz"_qs), w.property("look").toSize(), {});
         }},
    };
    return faults;
}

} // namespace

TEST(LayoutAuditCheck, FindsEachFaultAndPassesTheWholeForm)
{
    // In the program's style, as the walk audits it (a field's padding is the style's).
    halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::preferredThemeMode());
    for (const PlantedFault &fault : plantedFaults()) {
        SCOPED_TRACE(fault.rule);
        // On a screen of the least window size, as the dialogs are.
        ASSERT_TRUE(testing::useScreenOfSize({800, 600}));
        QWidget window;
        window.resize(400, 300);
        window.move(40, 40);
        fault.plant(window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        const auto audit = [&] {
            return (fault.audit ? fault.audit(window) : testing::auditLayout(&window)).join(u'\n');
        };
        const QString found = audit();
        EXPECT_TRUE(found.contains(QString::fromUtf8(fault.finding))) << found.toStdString();
        fault.mend(window);
        QApplication::processEvents();
        EXPECT_EQ(audit().toStdString(), "");
    }
}

