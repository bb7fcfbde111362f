// Leaving a page that holds what the user typed asks first, on every page of
// the client that has a text field: the rail's and the header's pages, a
// detail page of each list and the forms the lists open. Each is opened with
// the stand-in's data, typed into by key presses and left by Escape, by its
// back arrow, by the rail and by a form's Cancel: the question comes,
// "Bleiben" keeps the page and the text, "Verwerfen" leaves.

#include "halvo_ai_kavra_app/startup/tests/own_records.h"
#include "halvo_ai_kavra_app/auth/halvo_auth_gate.h"
#include "halvo_ai_kavra_app/home/views/header_buttons.h"
#include "halvo_ai_kavra_app/startup/app_entry.h"
#include "halvo_ai_kavra_app/preferences/services/font_prefs_service.h"
#include "halvo_ai_kavra_app/startup/halvo_app.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/plugins/navigation_item.h"
#include "halvo_pluggable_ui/plugins/ui_plugin_registry.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/late_dialog.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pwd_manager/crypto/crypto_service.h"
#include "log_admin/state/log_connection_manager.h"
#include "platform/fakes/fake_platform.h"
#include "testing/closing_ways.h"
#include "testing/shell_walk.h"
#include "testing/page_ways.h"
#include "testing/page_state.h"
#include "testing/run_task.h"
#include "testing/stand_in/stand_in_services.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <stdexcept>
#include <iostream>

using namespace halvo_ai_kavra_app;
using halvo_ai_kavra_app::tests::keepOwnRecords;
using halvo_pluggable_ui::PluggableApp;
using halvo_pluggable_ui::RootNavigator;
using testing::waitUntil;

namespace {

const QString kTyped = u"Entwurf"_qs;

// The entries of the packages whose own words are English: their pages ask
// in English.
QDialog *dropQuestion()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"dropInputQuestion" && top->isVisible())
            return qobject_cast<QDialog *>(top);
    }
    return nullptr;
}

QString textOf(const QWidget *field)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->toPlainText();
    if (const auto *rich = qobject_cast<const QTextEdit *>(field))
        return rich->toPlainText();
    return {};
}

// The text fields a user can type into on the page, in their order.
QList<QWidget *> typingFields(const QWidget *page)
{
    QList<QWidget *> fields;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        // The line of a spin box or a combo box takes no free text.
        if (qobject_cast<QAbstractSpinBox *>(w->parentWidget()) || qobject_cast<QComboBox *>(w->parentWidget()))
            continue;
        const auto *line = qobject_cast<QLineEdit *>(w);
        const auto *plain = qobject_cast<QPlainTextEdit *>(w);
        const auto *rich = qobject_cast<QTextEdit *>(w);
        if ((line && !line->isReadOnly()) || (plain && !plain->isReadOnly()) || (rich && !rich->isReadOnly()))
            fields.append(w);
    }
    return fields;
}

testing::StandInServices *standInServices = nullptr;

class LeavePage : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        if (!standInServices)
            standInServices = new testing::StandInServices(
                100, nullptr, int(halvo_pwd_manager::KeyDerivationFloor::kMinIterations));
        testing::knowVaultAccount(testing::StandInServices::demoEmail(), standInServices->demoVaultPassword());
    }
    static void TearDownTestSuite()
    {
        delete standInServices;
        standInServices = nullptr;
    }

    void SetUp() override
    {
        const QString installationPath = dir.filePath(u"installation.ini"_qs);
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
        // Keys go where the focus is, as for a user.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_TRUE(waitUntil([&] { return startup->gate() && startup->gate()->stage() == GateStage::passwordForm; }));
        QTest::keyClicks(window.findChild<QLineEdit *>(u"authEmail"_qs), testing::StandInServices::demoEmail());
        QTest::keyClicks(window.findChild<QLineEdit *>(u"authPassword"_qs), standInServices->demoPassword());
        QTest::mouseClick(window.findChild<QPushButton *>(u"authSubmit"_qs), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return startup->gate()->stage() == GateStage::authenticated && shell(); }));
        // The sign-in form went after its success; from here on, what goes
        // with typed text goes after the question.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drops.emplace();
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (drops)
            EXPECT_EQ(drops->dropped(), QStringList()) << "typed text went without the question";
        drops.reset();
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top != &window && top->isVisible())
                top->close();
        }
        startup.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    PluggableApp *shell() const { return startup->shell(); }

    template <typename T>
    T *shown(const QString &name = {}) const
    {
        return testing::shownIn<T>(window, name);
    }
    QList<halvo_pluggable_ui::NavigationItem> entries() const { return testing::navigationEntries(*shell()); }
    QString routeOf(const QString &id) const { return testing::routeOfEntry(*shell(), id); }
    // The page pushed last, over the shell or on a navigator of a page.
    QWidget *topPage() const { return testing::topPushedPage(*shell(), window); }
    // Back at the start: nothing pushed, the start page on the router.
    void reset()
    {
        // What a step left typed is the test's to drop.
        for (QWidget *field : window.findChildren<QWidget *>()) {
            if (halvo_pluggable_ui::isTyped(field))
                halvo_pluggable_ui::markAsSaved(field, textOf(field));
        }
        for (auto *navigator : window.findChildren<RootNavigator *>()) {
            while (navigator->canPop())
                navigator->pop();
        }
        shell()->router().go(u"/"_qs);
        // What a failed step left typed is dropped.
        if (QDialog *question = dropQuestion())
            QTest::mouseClick(question->findChild<QPushButton *>(u"dropInputDiscard"_qs), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return topPage() == nullptr && shell()->router().location() == u"/"; }));
    }

    void settle(QWidget *page, quint64 mark)
    {
        ASSERT_TRUE(page);
        EXPECT_EQ(testing::waitSettled(page, paints, mark), QString());
    }

    testing::PaintLog paints;
    // Every way a page, form or sheet goes with typed text asks first.
    std::optional<testing::TypedDropWatch> drops;
    QTemporaryDir dir;
    platform::FakePlatform platform;
    QMainWindow window;
    std::unique_ptr<AppStartup> startup;
};

// A place of the client: how it is opened from the start page. A routed
// page is pushed over the start page as a Home tile pushes it, so that its
// back arrow leads back there.
struct Place
{
    QString name;
    std::function<QWidget *(LeavePage &)> open; // the page shown, or null
    // A header action may open a dialog instead of a page.
    bool maybeNoPage = false;
    // A page pushed by a declared way (its failure to open is told there).
    bool byWay = false;
};

enum class Way { escape, backArrow, rail, cancel };

const char *nameOf(Way way)
{
    switch (way) {
    case Way::escape:
        return "Escape";
    case Way::backArrow:
        return "the back arrow";
    case Way::rail:
        return "the rail";
    case Way::cancel:
        return "the form's Cancel";
    }
    return "";
}

} // namespace

TEST_F(LeavePage, EveryPageWithATextFieldAsksBeforeTypedTextIsDropped)
{
    QList<Place> places;
    // Every routed page: the rail's, and those of plug-ins that the rail
    // does not list (the header's account, a shortcut's target), each pushed
    // as a Home tile does.
    QStringList routes;
    for (const halvo_pluggable_ui::NavigationItem &item : entries())
        routes << item.route;
    for (const auto &plugin : shell()->registry().plugins()) {
        const QString route = plugin->routePath().isEmpty() ? u"/"_qs : u"/"_qs + plugin->routePath();
        if (!routes.contains(route))
            routes << route;
    }
    for (const QString &route : routes) {
        places.append({route, [route](LeavePage &t) -> QWidget * {
                           t.shell()->router().push(route);
                           if (!waitUntil([&] { return t.shell()->router().location() == route && t.shell()->currentPage(); }))
                               return nullptr;
                           return t.shell()->currentPage();
                       }});
    }
    // The header's quick actions, from its menu.
    {
        shell()->router().go(u"/goals"_qs);
        HeaderQuickActionsButton *button = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (button = shown<HeaderQuickActionsButton>()) != nullptr; }));
        std::unique_ptr<QMenu> menu(button->buildMenu());
        for (QAction *action : menu->actions()) {
            const QString value = action->data().toString();
            if (value.isEmpty())
                continue;
            places.append({u"header "_qs + value, [value](LeavePage &t) -> QWidget * {
                               // The header as a page of the rail shows it.
                               t.shell()->router().go(u"/goals"_qs);
                               HeaderQuickActionsButton *header = nullptr;
                               if (!waitUntil([&] { return (header = t.shown<HeaderQuickActionsButton>()) != nullptr; }))
                                   return nullptr;
                               const auto before = t.shell()->router().stack().size();
                               header->choose(value);
                               QWidget *page = nullptr;
                               // (A quick action that opens a dialog opens no page.)
                               const bool opened = waitUntil([&] {
                                   page = t.topPage() ? t.topPage()
                                          : t.shell()->router().stack().size() > before ? t.shell()->currentPage()
                                                                                          : nullptr;
                                   return page && page->isVisible();
                               }, std::chrono::seconds(5));
                               return opened ? page : nullptr;
                           },
                           true});
        }
    }
    // Every page the program pushes over another, by the way it declares.
    // The ways that the stand-in's data does not lead along (no record of it
    // has what the way clicks): each must fail to open, so that one the data
    // comes to reach leaves the list.
    static const QStringList &unreached = testing::waysTheStandInDoesNotReach();
    for (const halvo_pluggable_ui::PageWay &way : halvo_pluggable_ui::pageWays()) {
        const QString name = halvo_pluggable_ui::pageWayName(way);
        places.append({name, [way, name](LeavePage &t) -> QWidget * {
                           QString why;
                           // An unreached way fails once the page it starts
                           // on has settled without its control.
                           const bool listed = unreached.contains(name);
                           QWidget *page = testing::openByWay(
                               *t.shell(), t.window, t.paints, way, &why,
                               listed ? testing::ControlWait::untilSettled : testing::ControlWait::untilShown);
                           if (!page && !listed)
                               ADD_FAILURE() << "not opened: " << why.toStdString();
                           if (page && listed)
                               ADD_FAILURE() << "opens now: no longer among the ways the stand-in does not reach";
                           return page;
                       },
                       false, true});
    }

    // The log sessions are those of the picked log server.
    shell()->router().go(routeOf(u"log-servers"_qs));
    QWidget *server = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (server = shown<QWidget>(u"serverCard"_qs)) != nullptr; }));
    QTest::mouseClick(server, Qt::LeftButton, {}, QPoint(24, 16));
    ASSERT_TRUE(waitUntil([&] { return startup->logConnections()->activeConnection() != nullptr; }));

    QStringList asked;
    for (const Place &place : places) {
        SCOPED_TRACE(place.name.toStdString());
        for (const Way way : {Way::escape, Way::backArrow, Way::rail, Way::cancel}) {
            SCOPED_TRACE(nameOf(way));
            window.resize(1280, 800);
            ASSERT_NO_FATAL_FAILURE(reset());
            const quint64 mark = paints.mark();
            QPointer<QWidget> page = place.open(*this);
            if (!page && place.maybeNoPage) {
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (top != &window && top->isVisible())
                        top->close();
                }
                break;
            }
            if (!page && place.byWay)
                break;
            ASSERT_TRUE(page) << "not opened";
            ASSERT_NO_FATAL_FAILURE(settle(page, mark));
            // What the last answer built is shown once the layouts' queued
            // shows ran (a form built from a loaded schema).
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            const bool pushed = page == topPage();
            const auto open = [&] {
                return page && page->isVisible() && (pushed ? topPage() == page : shell()->currentPage() == page);
            };

            // A folded split's page: going back drops nothing (its pane goes
            // back beside the list with what it holds), and asks nothing;
            // one that asks (a terminal's, whose draft the register keeps)
            // is asked about as every page is.
            const bool foldedSplit = page->objectName() == u"splitDetailPage"
                                     && page->property("halvoKeepsTypedText").toBool();
            if (foldedSplit && (way == Way::escape || way == Way::backArrow)) {
                window.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
                QWidget *typedInto = testing::typableField(page);
                if (!typedInto)
                    break; // no text field: not a page of this table
                typedInto->setFocus(Qt::MouseFocusReason);
                QTest::keyClicks(typedInto, kTyped);
                const QString typed = textOf(typedInto);
                const QPointer<QWidget> kept(typedInto);
                if (way == Way::escape) {
                    QTest::keyClick(typedInto, Qt::Key_Escape);
                } else {
                    QAbstractButton *arrow = nullptr;
                    for (auto *button : page->findChildren<QAbstractButton *>(u"backButton"_qs)) {
                        if (button->isVisible())
                            arrow = button;
                    }
                    ASSERT_TRUE(arrow);
                    QTest::mouseClick(arrow, Qt::LeftButton);
                }
                ASSERT_TRUE(waitUntil([&] { return !open(); })) << "not left";
                EXPECT_EQ(dropQuestion(), nullptr) << "asked about text the pane keeps";
                EXPECT_TRUE(kept && textOf(kept) == typed) << "the pane lost what was typed";
                continue;
            }

            // The first field that keeps what is typed: a search or a filter
            // clears on Escape instead of asking.
            QPointer<QWidget> field;
            bool keepsEscape = false;
            // The window has the keyboard again once a question closed.
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            // Fields that took no key name the page: an editable field the
            // user cannot type into is a fault, not a page to skip.
            QStringList untypable;
            // (Escape would take a folded split's page back: it is typed into
            // without telling its fields apart.)
            for (QWidget *candidate : foldedSplit ? QList<QWidget *>() : typingFields(page)) {
                const QString fieldName =
                    QString::fromLatin1(candidate->metaObject()->className()) + u' ' + candidate->objectName();
                candidate->setFocus(Qt::MouseFocusReason);
                if (!waitUntil([&] { return candidate->hasFocus(); }, std::chrono::seconds(2))) {
                    untypable << fieldName;
                    continue;
                }
                QTest::keyClick(candidate, Qt::Key_End, Qt::ControlModifier);
                const QString before = textOf(candidate);
                QTest::keyClicks(candidate, kTyped);
                if (textOf(candidate) == before) {
                    untypable << fieldName;
                    continue;
                }
                const QString typedHere = textOf(candidate);
                const QPointer<QWidget> typedInto(candidate);
                QTest::keyClick(candidate, Qt::Key_Escape);
                QCoreApplication::processEvents();
                if (!dropQuestion() && typedInto && open() && !textOf(typedInto).endsWith(kTyped)) {
                    // Cleared: a search or filter, as the kit marks it.
                    EXPECT_TRUE(typedInto->property("halvoSearchField").toBool())
                        << "Escape emptied " << fieldName.toStdString() << ", no field marked as a search";
                    continue;
                }
                field = candidate;
                // A control that keeps Escape for itself (a terminal's
                // composer sends it on) is left by the other ways.
                keepsEscape = !dropQuestion() && typedInto && open() && textOf(typedInto) == typedHere;
                break;
            }
            if (foldedSplit) {
                field = testing::typableField(page);
                ASSERT_TRUE(field) << "no field on the folded page";
                field->setFocus(Qt::MouseFocusReason);
                QTest::keyClicks(field, kTyped);
                keepsEscape = true;
            }
            if (!field && open()) {
                EXPECT_EQ(dropQuestion(), nullptr);
                EXPECT_TRUE(untypable.isEmpty())
                    << "nothing could be typed into " << untypable.join(u", "_qs).toStdString();
                break; // no text field that keeps typed text: not a page of this table
            }
            if (keepsEscape && way == Way::escape)
                continue;
            if (!keepsEscape) {
                ASSERT_TRUE(waitUntil([&] { return dropQuestion() != nullptr; }, std::chrono::seconds(5)))
                    << "Escape left without asking, from " << (field ? field->metaObject()->className() : "a field")
                    << " " << (field ? field->objectName().toStdString() : std::string());
            }
            if (way != Way::escape && dropQuestion()) {
                // The Escape that told the field from a search asked: stay.
                QTest::mouseClick(dropQuestion()->findChild<QPushButton *>(u"dropInputStay"_qs), Qt::LeftButton);
                ASSERT_TRUE(waitUntil([&] { return dropQuestion() == nullptr; }));
            }
            const QString typed = textOf(field);
            const auto leave = [&] {
                switch (way) {
                case Way::escape:
                    QTest::keyClick(field, Qt::Key_Escape);
                    return true;
                case Way::backArrow: {
                    // The page's own bar's arrow, else the app bar's over a
                    // pushed route.
                    QAbstractButton *arrow = nullptr;
                    for (auto *button : page->findChildren<QAbstractButton *>(u"backButton"_qs)) {
                        if (button->isVisible())
                            arrow = button;
                    }
                    if (!arrow && !pushed)
                        arrow = shown<QAbstractButton>(u"appBarBack"_qs);
                    if (!arrow)
                        return false;
                    QTest::mouseClick(arrow, Qt::LeftButton);
                    return true;
                }
                case Way::cancel:
                    for (auto *button : page->findChildren<QAbstractButton *>()) {
                        if (button->isVisible() && button->isEnabled()
                            && button->objectName().contains(u"cancel"_qs, Qt::CaseInsensitive)) {
                            QTest::mouseClick(button, Qt::LeftButton);
                            return true;
                        }
                    }
                    return false;
                case Way::rail:
                    for (auto *entry : window.findChildren<QAbstractButton *>()) {
                        if (entry->isVisible() && entry->objectName().startsWith(u"navItem:")
                            && !entry->property("selected").toBool()) {
                            QTest::mouseClick(entry, Qt::LeftButton);
                            return true;
                        }
                    }
                    return false;
                }
                return false;
            };
            if (way != Way::escape && !leave()) {
                // A page pushed over the whole window has no rail beside it;
                // one that the rail shows has no arrow; a page no Cancel.
                continue;
            }
            QDialog *question = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (question = dropQuestion()) != nullptr; }, std::chrono::seconds(5)))
                << "left without asking";
            asked << place.name;
            // The question speaks the language its page declares (whether that
            // is the language of the page's words is the failing-services
            // walk's to read).
            const bool english = field && halvo_pluggable_ui::pageLanguage(field) == halvo_pluggable_ui::PageLanguage::english;
            EXPECT_EQ(question->windowTitle(), english ? u"Discard what you typed?" : u"Eingabe verwerfen?");
            auto *stay = question->findChild<QPushButton *>(u"dropInputStay"_qs);
            ASSERT_TRUE(stay);
            QTest::mouseClick(stay, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return dropQuestion() == nullptr; }));
            EXPECT_TRUE(open()) << "left after \"Bleiben\"";
            ASSERT_TRUE(field);
            EXPECT_EQ(textOf(field), typed);

            ASSERT_TRUE(leave());
            ASSERT_TRUE(waitUntil([&] { return (question = dropQuestion()) != nullptr; }, std::chrono::seconds(5)));
            QTest::mouseClick(question->findChild<QPushButton *>(u"dropInputDiscard"_qs), Qt::LeftButton);
            EXPECT_TRUE(waitUntil([&] { return !open(); })) << "kept after \"Verwerfen\"";
            EXPECT_EQ(dropQuestion(), nullptr) << "asked twice";
        }
    }
    // The pages users met the fault on are among those asked on.
    for (const char *named : {"userFormScreen from user-management by userCreate",
                              "entityCreateScreen from page:entityListScreen by entityCreateOpen",
                              "splitDetailPage from kavra-machines by coordinatorRow",
                              "passwordResetScreen from page:userDetailScreen by userPassword",
                              "todoEditScreen from personal-todos by todoRow",
                              "subArtifactAddScreen from page:artifactDetailScreen by artifactAddMenu>addSubArtifact",
                              "requirementAddScreen from page:artifactDetailScreen by artifactAddMenu>addRequirement",
                              "goalAddScreen from page:goalDetailScreen by goalDetailAdd>sub"})
        EXPECT_TRUE(asked.contains(QString::fromUtf8(named))) << named;
    std::cout << "asked on: " << asked.join(u", "_qs).toStdString() << std::endl;
}

// Closing the program asks once where anything typed would go with it, on
// the page or in a dialog over it, by the quit key wherever the focus is
// (a modal dialog's field included) and by the window manager's close of
// the window; "Bleiben" keeps the program with every text, "Verwerfen" ends it.
TEST_F(LeavePage, ClosingTheProgramAsksOnceAndStayKeepsEveryText)
{
    shell()->router().go(routeOf(u"personal-todos"_qs));
    QAbstractButton *add = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (add = shown<QAbstractButton>(u"todosAdd"_qs)) != nullptr; }));
    QTest::mouseClick(add, Qt::LeftButton);
    QLineEdit *title = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (title = shown<QLineEdit>(u"addTodoTitle"_qs)) != nullptr; }));
    title->setFocus();
    QTest::keyClicks(title, kTyped);

    // The quit key in the page, and in a dialog over it.
    QTest::keyClick(title, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; })) << "the quit key asked nothing";
    QTest::mouseClick(dropQuestion()->findChild<QPushButton *>(u"dropInputStay"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return dropQuestion() == nullptr; }));
    startup->root()->runQuickAction(u"note"_qs);
    QPointer<QDialog> note;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() == u"spontaneousNoteDialog" && top->isVisible())
                note = qobject_cast<QDialog *>(top);
        }
        return note != nullptr;
    }));
    auto *noteText = note->findChild<QPlainTextEdit *>(u"noteText"_qs);
    ASSERT_TRUE(noteText);
    QTest::keyClicks(noteText, u"Server neu starten"_qs);
    QTest::keyClick(noteText, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; })) << "the quit key in a dialog asked nothing";
    // Answerable over the modal dialog.
    QTest::mouseClick(dropQuestion()->findChild<QPushButton *>(u"dropInputStay"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return dropQuestion() == nullptr; })) << "the question could not be answered";
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(window.isVisible() && note && note->isVisible()) << "closed after Bleiben";
    EXPECT_EQ(title->text(), kTyped);
    EXPECT_EQ(noteText->toPlainText(), u"Server neu starten");
    // The test drops the note.
    halvo_pluggable_ui::markAsDropped(note);
    note->reject();

    // The window manager's close.
    testing::closeByWindowManager(&window);
    ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; })) << "the window closed without asking";
    QTest::mouseClick(dropQuestion()->findChild<QPushButton *>(u"dropInputStay"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return dropQuestion() == nullptr; }));
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(title->text(), kTyped);
    testing::closeByWindowManager(&window);
    ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }));
    QTest::mouseClick(dropQuestion()->findChild<QPushButton *>(u"dropInputDiscard"_qs), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(dropQuestion(), nullptr) << "asked twice";
}

// Escape on a page pushed over the shell goes back from it wherever the
// keyboard is, as its arrow does: at once with nothing typed, after the
// question with something typed (the to-do editor of Meine TODOs, with the
// keyboard where its opening left it and after a click on a slider).
TEST_F(LeavePage, EscapeGoesBackFromThePushedToDoEditor)
{
    const auto ways = halvo_pluggable_ui::pageWays();
    const auto way = std::find_if(ways.begin(), ways.end(), [](const halvo_pluggable_ui::PageWay &w) {
        return QByteArray(w.page) == "todoEditScreen";
    });
    ASSERT_NE(way, ways.end());
    const auto escape = [&] {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : static_cast<QWidget *>(&window), Qt::Key_Escape);
    };
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "nothing typed");
        ASSERT_NO_FATAL_FAILURE(reset());
        QString why;
        const QPointer<QWidget> editor = testing::openByWay(*shell(), window, paints, *way, &why);
        ASSERT_TRUE(editor) << why.toStdString();
        ASSERT_NO_FATAL_FAILURE(settle(editor, 0));
        if (typed) {
            auto *title = editor->findChild<QPlainTextEdit *>(u"todoEditTitle"_qs);
            ASSERT_TRUE(title);
            title->setFocus(Qt::MouseFocusReason);
            title->moveCursor(QTextCursor::End);
            QTest::keyClicks(title, kTyped);
            // The keyboard goes on to a slider, as a click puts it there.
            if (auto *slider = editor->findChild<QAbstractSlider *>())
                slider->setFocus(Qt::MouseFocusReason);
        }
        escape();
        if (typed) {
            ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }, std::chrono::seconds(5)))
                << "Escape asked nothing";
            ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputDiscard"));
        }
        EXPECT_TRUE(waitUntil([&] { return !editor || !editor->isVisible(); })) << "Escape did not go back";
    }
}

// What a screen closes by its own controls (a form's close, a connection's
// back arrow and Escape, a sheet's detail page's arrow) asks before typed
// text goes, as the kit's navigators do; "Bleiben" keeps it with the text.
TEST_F(LeavePage, ClosesOfAScreensOwnMakingAskBeforeTypedTextGoes)
{
    struct Close
    {
        const char *name;
        // Opens it and gives the widget that closes with its field.
        std::function<QWidget *(LeavePage &)> open;
        std::function<void(LeavePage &, QWidget *field)> close;
    };
    const auto clickShown = [](LeavePage &t, const QString &name) {
        QAbstractButton *button = nullptr;
        if (!waitUntil([&] { return (button = t.shown<QAbstractButton>(name)) != nullptr && button->isEnabled(); }))
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    };
    const auto shownWidget = [](LeavePage &t, const QString &name) {
        QWidget *found = nullptr;
        return waitUntil([&] { return (found = t.shown<QWidget>(name)) != nullptr; }) ? found : nullptr;
    };
    const auto openVault = [&](LeavePage &t) -> QWidget * {
        t.shell()->router().go(t.routeOf(u"pwd-vaults"_qs));
        QWidget *card = shownWidget(t, u"vaultCard"_qs);
        if (!card)
            return nullptr;
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(24, 16));
        return shownWidget(t, u"activeVaultView"_qs);
    };
    const std::vector<Close> closes{
        {"the new to-do form's close",
         [&](LeavePage &t) -> QWidget * {
             t.shell()->router().go(t.routeOf(u"personal-todos"_qs));
             return clickShown(t, u"todosAdd"_qs) ? shownWidget(t, u"addTodoForm"_qs) : nullptr;
         },
         [&](LeavePage &t, QWidget *) { clickShown(t, u"todosAdd"_qs); }},
        {"the vault's back arrow", openVault, [&](LeavePage &t, QWidget *) { clickShown(t, u"backToVaults"_qs); }},
        {"Escape on the vault", openVault, [](LeavePage &, QWidget *field) { QTest::keyClick(field, Qt::Key_Escape); }},
        {"the outbox detail's back arrow",
         [&](LeavePage &t) -> QWidget * {
             t.shell()->router().go(t.routeOf(u"goals"_qs));
             if (!t.startup->root()->openOutbox(t.shell()))
                 return nullptr;
             QWidget *row = shownWidget(t, u"outboxRow"_qs);
             if (!row)
                 return nullptr;
             QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(24, 12));
             return shownWidget(t, u"outboxDetailPage"_qs);
         },
         [&](LeavePage &t, QWidget *) { clickShown(t, u"outboxDetailBack"_qs); }},
    };
    for (const Close &close : closes) {
        SCOPED_TRACE(close.name);
        ASSERT_NO_FATAL_FAILURE(reset());
        const QPointer<QWidget> closable = close.open(*this);
        ASSERT_TRUE(closable) << "not opened";
        const auto open = [&] { return closable && closable->isVisible(); };
        QWidget *field = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (field = testing::typableField(closable)) != nullptr; })) << "no field";
        field->setFocus();
        QTest::keyClicks(field, kTyped);
        const QString typed = textOf(field);
        ASSERT_TRUE(typed.endsWith(kTyped));

        close.close(*this, field);
        ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }, std::chrono::seconds(5)))
            << "closed without asking";
        QTest::mouseClick(dropQuestion()->findChild<QPushButton *>(u"dropInputStay"_qs), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return dropQuestion() == nullptr; }));
        ASSERT_TRUE(testing::drainEvents());
        ASSERT_TRUE(open()) << "closed after Bleiben";
        EXPECT_EQ(textOf(field), typed);

        close.close(*this, field);
        ASSERT_TRUE(waitUntil([] { return dropQuestion() != nullptr; }, std::chrono::seconds(5)));
        QTest::mouseClick(dropQuestion()->findChild<QPushButton *>(u"dropInputDiscard"_qs), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return !open(); })) << "kept after Verwerfen";
        EXPECT_EQ(dropQuestion(), nullptr) << "asked twice";
        // A sheet left open goes before the next.
        for (auto *sheet : window.findChildren<halvo_pluggable_ui::BottomSheet *>())
            sheet->close();
    }
}

// Every dialog and sheet the program lists (halvo_pluggable_ui::dialogWays),
// opened by each of its ways that starts at a user's click: with something
// typed into its first text field, each way of closing it other than its own
// buttons (Escape and the window's close; for a sheet Escape, a click beside
// it and a drag down) asks, and "Bleiben" keeps it open with the text; then
// its own Cancel closes it as it says, or where it has none "Verwerfen"
// does. One with no text field closes at once. The fixture's watch names a
// dialog that went with typed text on the way. The dialogs are dealt to the
// shards by their place in the list sorted by name, each shard one client;
// a way that does not open fails with its name, but for those listed below
// with why, each of which fails once it opens.
class LeaveDialog : public LeavePage, public ::testing::WithParamInterface<int>
{
};

constexpr int kDialogShards = 4;

// The ways (by halvo_pluggable_ui::pageWayName) that do not open here.
const QStringList &dialogWaysNotOpenedHere()
{
    static const QStringList ways{
        // The platform's file dialog and date picker, which the tests'
        // platform answers without a window.
        u"fileDialog from goals by inputOptions>attach"_qs,
        u"fileDialog from kavra-machines by uploadButton"_qs,
        u"fileDialog from screen-agent by documentSaveAs"_qs,
        u"fileDialog from page:entityDetailScreen by filePickerButton"_qs,
        u"fileDialog from page:mediaPreviewScreen by saveMedia"_qs,
        u"dateTimePickerDialog from personal-todos by addTodoDue"_qs,
        u"dateTimePickerDialog from page:todoEditScreen by todoDeadlinePick"_qs,
        // It starts at a dialog that opens by itself, at no click of a user's.
        u"annotationCanvas from page:feedbackCommentDialog by feedbackAnnotate"_qs,
        // A map's node is drawn, no control.
        u"navMapDetailDrawer from nav-map by navMapNode:*"_qs,
    };
    return ways;
}

TEST_P(LeaveDialog, EveryListedDialogAsksBeforeWhatWasTypedGoes)
{
    using halvo_pluggable_ui::BottomSheet;
    QMap<QString, QList<halvo_pluggable_ui::DialogWay>> byDialog;
    for (const halvo_pluggable_ui::DialogWay &way : halvo_pluggable_ui::dialogWays()) {
        if (QByteArrayView(way.from) != "anywhere")
            byDialog[QString::fromUtf8(way.page)].append(way);
    }
    ASSERT_GT(byDialog.size(), 30) << "the program lists no dialogs";
    const QStringList &notOpened = dialogWaysNotOpenedHere();
    QStringList listed;
    for (const auto &ways : byDialog) {
        for (const halvo_pluggable_ui::DialogWay &way : ways)
            listed << halvo_pluggable_ui::pageWayName(way);
    }
    for (const QString &way : notOpened)
        EXPECT_TRUE(listed.contains(way)) << "listed as not opening, but the program declares no such way: "
                                          << way.toStdString();
    const auto cancelOf = [](QWidget *closable) -> QAbstractButton * {
        for (QAbstractButton *button : closable->findChildren<QAbstractButton *>()) {
            const QString text = button->text().remove(u'&');
            if (button->isVisible() && button->isEnabled()
                && (text == u"Cancel" || text == u"Abbrechen"
                    || button->objectName().contains(u"cancel"_qs, Qt::CaseInsensitive)))
                return button;
        }
        return nullptr;
    };
    // What a step left open goes before the next, dropped by the test.
    const auto closeAll = [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible()) {
                halvo_pluggable_ui::markAsDropped(dialog);
                dialog->reject();
            }
        }
        for (auto *sheet : window.findChildren<BottomSheet *>()) {
            halvo_pluggable_ui::markAsDropped(sheet);
            sheet->close();
        }
        ASSERT_TRUE(testing::drainEvents());
    };
    QStringList left;
    int ordinal = 0;
    for (auto dialog = byDialog.cbegin(); dialog != byDialog.cend(); ++dialog) {
        if (ordinal++ % kDialogShards != GetParam())
            continue;
        for (const halvo_pluggable_ui::DialogWay &way : dialog.value()) {
            const QString name = halvo_pluggable_ui::pageWayName(way);
            SCOPED_TRACE(name.toStdString());
            window.resize(1280, 800);
            ASSERT_NO_FATAL_FAILURE(closeAll());
            ASSERT_NO_FATAL_FAILURE(reset());
            QString why;
            const bool listed = notOpened.contains(name);
            // A listed way fails as soon as the page it starts on has settled
            // without its control.
            QWidget *content =
                testing::openByWay(*shell(), window, paints, way, &why,
                                   listed ? testing::ControlWait::untilSettled : testing::ControlWait::untilShown);
            if (!content) {
                if (!listed)
                    ADD_FAILURE() << "not opened: " << why.toStdString();
                continue;
            }
            EXPECT_FALSE(listed) << "opens now: no longer among the ways that do not open here";
            // The looks over the dialogs leave out what the stand-in does not
            // reach: a dialog that opens here is for them to lay out.
            EXPECT_FALSE(testing::dialogsTheStandInDoesNotReach().contains(dialog.key()))
                << "opens now: no longer among the dialogs the stand-in does not reach";
            QPointer<QWidget> closable = content;
            for (QWidget *at = content; at; at = at->parentWidget()) {
                if (qobject_cast<BottomSheet *>(at))
                    closable = at;
            }
            const std::vector<testing::ClosingWay> ways = testing::closingWaysOf(closable);
            ASSERT_FALSE(ways.empty());
            // A sheet is closed once it stands still.
            ASSERT_TRUE(waitUntil([&] { return !testing::animating(closable); }));
            QWidget *field = testing::typableField(content);
            if (!field) {
                ways.front().take(closable, content);
                EXPECT_TRUE(waitUntil([&] { return testing::isClosed(closable); })) << "not closed";
                EXPECT_EQ(testing::dropQuestion(), nullptr) << "asked with nothing typed";
                continue;
            }
            field->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(field, kTyped);
            const QString held = testing::fieldText(field);
            ASSERT_TRUE(held.contains(kTyped)) << "took no key: " << field->objectName().toStdString();
            for (const testing::ClosingWay &closing : ways) {
                SCOPED_TRACE(closing.name);
                closing.take(closable, field);
                ASSERT_TRUE(waitUntil([] { return testing::dropQuestion() != nullptr; }, std::chrono::seconds(5)))
                    << "closed without asking";
                ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputStay"));
                ASSERT_TRUE(testing::drainEvents());
                ASSERT_FALSE(testing::isClosed(closable)) << "closed after Bleiben";
                EXPECT_EQ(testing::fieldText(field), held);
            }
            if (QAbstractButton *cancel = cancelOf(closable)) {
                // Its own Cancel asks as every other way does; "Verwerfen"
                // closes it.
                QTest::mouseClick(cancel, Qt::LeftButton);
                ASSERT_TRUE(waitUntil([] { return testing::dropQuestion() != nullptr; }, std::chrono::seconds(5)))
                    << "its Cancel closed without asking";
                ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputDiscard"));
                EXPECT_TRUE(waitUntil([&] { return testing::isClosed(closable); })) << "its Cancel did not close it";
            } else {
                ways.front().take(closable, field);
                ASSERT_TRUE(waitUntil([] { return testing::dropQuestion() != nullptr; }));
                ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputDiscard"));
                EXPECT_TRUE(waitUntil([&] { return testing::isClosed(closable); })) << "kept after Verwerfen";
            }
            left << name;
        }
    }
    ASSERT_NO_FATAL_FAILURE(closeAll());
    std::cout << "dialogs typed into and left: " << left.join(u"; "_qs).toStdString() << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Shards, LeaveDialog, ::testing::Range(0, kDialogShards));

// A note whose send failed is kept nowhere else: its failure dialog shows it,
// Escape, the window's close and its "Schliessen" ask before it goes, and
// "Erneut senden" sends it as it stands there. While it is being sent,
// closing its dialog loses nothing and asks nothing: it goes out, and a
// failure shows it again.
TEST(SpontaneousNote, AFailedNoteStaysUntilTheUserDropsIt)
{
    platform::FakePlatform platform;
    FontPrefsService fontPrefs;
    QStringList sent;
    QString failure = u"connection refused"_qs;
    QAction release;
    bool hold = false;
    int ended = 0;
    HalvoAppDeps deps;
    deps.clipboard = platform.clipboard;
    deps.fontPrefs = &fontPrefs;
    deps.sendToCoordinator = [&](QString text, QString, QString, QString) -> QCoro::Task<void> {
        sent.append(text);
        if (hold)
            co_await qCoro(&release, &QAction::triggered);
        ++ended;
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
    };
    HalvoApp root(std::move(deps));
    QMainWindow window;
    window.setCentralWidget(root.build(&window));
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto dialog = [](const QString &name) -> QDialog * {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() == name && top->isVisible())
                return qobject_cast<QDialog *>(top);
        }
        return nullptr;
    };
    const auto writeNote = [&](const QString &text) -> QDialog * {
        root.runQuickAction(u"note"_qs);
        QDialog *note = nullptr;
        if (!waitUntil([&] { return (note = dialog(u"spontaneousNoteDialog"_qs)) != nullptr; }))
            return nullptr;
        QTest::keyClicks(note->findChild<QPlainTextEdit *>(u"noteText"_qs), text);
        note->findChild<QPushButton *>(u"noteSend"_qs)->click();
        return note;
    };

    ASSERT_TRUE(writeNote(u"Server neu starten"_qs));
    QPointer<QDialog> failed;
    ASSERT_TRUE(waitUntil([&] { return (failed = dialog(u"noteFailedDialog"_qs)) != nullptr; }));
    auto *kept = failed->findChild<QPlainTextEdit *>(u"noteFailedText"_qs);
    ASSERT_TRUE(kept) << "the note is not shown";
    EXPECT_EQ(kept->toPlainText(), u"Server neu starten");
    for (const testing::ClosingWay &way : testing::closingWaysOf(failed)) {
        SCOPED_TRACE(way.name);
        way.take(failed, kept);
        ASSERT_TRUE(waitUntil([] { return testing::dropQuestion() != nullptr; })) << "dropped without asking";
        ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputStay"));
        ASSERT_TRUE(testing::drainEvents());
        ASSERT_TRUE(failed && failed->isVisible());
        EXPECT_EQ(kept->toPlainText(), u"Server neu starten");
    }
    // Changed there, it goes out as it stands.
    failure.clear();
    // The dialog takes no press for a time after it showed: waited out.
    QTest::qWait(int(halvo_pluggable_ui::kLateDialogHold.count()) + 50);
    // "Schliessen" does not say that the note goes with the dialog: it asks.
    QTest::mouseClick(failed->findChild<QPushButton *>(u"noteFailureClose"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return testing::dropQuestion() != nullptr; })) << "closed without asking";
    ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputStay"));
    ASSERT_TRUE(testing::drainEvents());
    ASSERT_TRUE(failed && failed->isVisible());
    EXPECT_EQ(kept->toPlainText(), u"Server neu starten");
    kept->moveCursor(QTextCursor::End);
    QTest::keyClicks(kept, u" heute"_qs);
    QTest::mouseClick(failed->findChild<QPushButton *>(u"noteFailureRetry"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 2; }));
    EXPECT_EQ(sent.last(), u"Server neu starten heute");

    // On its way: Escape closes the dialog at once, and the note still goes.
    hold = true;
    QPointer<QDialog> sending = writeNote(u"Backup pruefen"_qs);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 3; }));
    ASSERT_TRUE(sending && sending->isVisible());
    QTest::keyClick(sending, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !sending || !sending->isVisible(); })) << "Escape did not close it";
    EXPECT_EQ(testing::dropQuestion(), nullptr);
    release.trigger();
    EXPECT_TRUE(waitUntil([&] { return ended == 3; })) << "the note on its way did not go out";
    EXPECT_EQ(sent.last(), u"Backup pruefen");
}

namespace {

// A source file of the program (no test, test aid or benchmark), by its path
// from the source tree's root, and its lines.
struct ProgramSource
{
    QString path;
    QStringList lines;
};

QList<ProgramSource> programSources(const QStringList &patterns)
{
    QList<ProgramSource> sources;
    const QDir root(QStringLiteral(HALVO_SOURCE_DIR));
    QDirIterator it(root.path(), patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = root.relativeFilePath(it.next());
        if (path.startsWith(u"build") || path.startsWith(u"testing/") || path.startsWith(u"bench/")
            || path.contains(u"/tests/"))
            continue;
        QFile file(root.filePath(path));
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "unreadable: " << path.toStdString();
            continue;
        }
        sources << ProgramSource{path, QString::fromUtf8(file.readAll()).split(u'\n')};
    }
    return sources;
}

// A definition at namespace scope (a function, a class): where it starts, the
// text from the end of the one before up to its body, and its body.
struct Definition
{
    int line = 0;
    QString signature;
    QStringList before;
    QStringList body;
};

// The definitions of a source, in order: a body opens with "{" and ends with
// "}" in the first column (the project's format).
QList<Definition> definitionsOf(const QStringList &lines)
{
    QList<Definition> definitions;
    Definition current;
    bool inBody = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (!inBody && line.startsWith(u'{')) {
            inBody = true;
            current.line = i + 1;
            // The signature: the lines right before, back to an empty line.
            for (int at = current.before.size() - 1; at >= 0 && !current.before[at].trimmed().isEmpty()
                                                    && !current.before[at].startsWith(u"//")
                                                    && !current.before[at].startsWith(u"HALVO_");
                 --at)
                current.signature.prepend(current.before[at] + u'\n');
        } else if (inBody && line.startsWith(u'}')) {
            definitions << current;
            current = {};
            inBody = false;
        } else if (inBody) {
            current.body << line;
        } else {
            current.before << line;
        }
    }
    return definitions;
}

// A declaration of a way in the sources, as its line says it.
QString declaredWay(const QRegularExpressionMatch &match)
{
    return match.captured(2) + u" | "_qs + match.captured(3) + u" | "_qs + match.captured(4) + u" | "_qs
           + (match.captured(5) == u"true" ? u"narrow"_qs : QString()) + u" | "_qs + match.captured(6);
}

// Sets a function's places (pushes of a page, dialogs opened) against the
// declarations of `macro` right before it: one with places and none
// declared goes to `missing`, one declared for no place to `spare`. Gives
// the count declared.
int setAgainstDeclarations(const ProgramSource &source, const Definition &definition, int places, QStringView macro,
                           QStringList &missing, QStringList &spare)
{
    int ways = 0;
    for (const QString &line : definition.before) {
        if (line.startsWith(macro))
            ++ways;
    }
    const QString where = source.path + u':' + QString::number(definition.line) + u' '
                          + definition.signature.simplified().left(100);
    if (places > 0 && ways == 0)
        missing << where;
    else if (places == 0 && ways > 0)
        spare << where;
    return ways;
}

// The files a check names are still there.
void expectStillThere(const QMap<QString, QString> &named)
{
    for (auto it = named.begin(); it != named.end(); ++it)
        EXPECT_TRUE(QFile::exists(QStringLiteral(HALVO_SOURCE_DIR) + u'/' + it.key()))
            << "no longer there: " << it.key().toStdString();
}

QString listedWay(const halvo_pluggable_ui::PageWay &way)
{
    return QString::fromUtf8(way.page) + u" | "_qs + QString::fromUtf8(way.from) + u" | "_qs
           + QString::fromUtf8(way.steps) + u" | "_qs + (way.narrow ? u"narrow"_qs : QString()) + u" | "_qs
           + QString::fromUtf8(way.needs);
}

} // namespace

// Every place of the program that pushes a page over another (or lays a
// list beside its detail, whose page it pushes where the window is narrow)
// declares how a user gets there, so that the walk above reaches it: a new
// one without its way fails here, naming its file.
TEST(PageWays, EveryPlaceThatPushesAPageDeclaresItsWay)
{
    // Code that pushes what its callers hand it (they declare the ways), or
    // a navigator's own first page.
    const QMap<QString, QString> passOn{
        {u"halvo_pluggable_ui/views/kit/page_bar.cpp"_qs, u"the kit's push itself"_qs},
        {u"halvo_pluggable_ui/views/kit/split_body.cpp"_qs, u"the kit's split: its users declare"_qs},
        {u"halvo_pluggable_ui/views/toolbox/toolbox_screen.cpp"_qs, u"the tools declare theirs (toolbox_plugin.cpp)"_qs},
        {u"halvo_ai_kavra_app/studio/views/studio_style.cpp"_qs, u"pushStudioPage: its callers declare"_qs},
        {u"halvo_ai_kavra_app/voice/views/driving_mode.cpp"_qs, u"pushDrivingPage: its callers declare"_qs},
        {u"attention_admin/views/attention_split_view.cpp"_qs, u"attentionSplitBody: its users declare"_qs},
        {u"halvo_pluggable_ui/views/documents/code_blocks.cpp"_qs,
         u"a document's diagram full-screen: no document of the stand-in holds one (a page without fields)"_qs},
    };
    // Ways declared for a pass-on file's pushes, in a file of their own.
    const QMap<QString, QString> declaredFor{
        {u"halvo_pluggable_ui/plugins/toolbox_plugin.cpp"_qs, u"halvo_pluggable_ui/views/toolbox/toolbox_screen.cpp"_qs},
    };
    const QRegularExpression push(
        uR"(\b(pushPage|pushStudioPage|replacePage|pushDrivingPage|attentionSplitBody)\s*\(|Split(Body|View)\s*\()"_qs);
    const QRegularExpression definition(uR"(^(void|QWidget \*|[A-Za-z_:]*SplitBody \*|[A-Za-z_]+::[A-Za-z_]+\()\s*)"_qs);
    QStringList missing;
    QStringList spare;
    int files = 0;
    for (const ProgramSource &source : programSources({u"*.cpp"_qs})) {
        if (passOn.contains(source.path))
            continue;
        ++files;
        if (declaredFor.contains(source.path))
            continue;
        // Per function: its pushes, and the ways declared right before it.
        for (const Definition &place : definitionsOf(source.lines)) {
            int pushes = 0;
            for (const QString &line : place.body) {
                if (push.match(line).hasMatch() && !definition.match(line).hasMatch()
                    && !line.trimmed().startsWith(u"//") && !line.contains(u"class ")
                    // A push that no page asks for says so where it is.
                    && !line.contains(u"// no way: "))
                    ++pushes;
            }
            setAgainstDeclarations(source, place, pushes, u"HALVO_PAGE_WAY(", missing, spare);
        }
    }
    EXPECT_GT(files, 100) << "the sources were not found";
    expectStillThere(passOn);
    for (auto it = declaredFor.begin(); it != declaredFor.end(); ++it)
        EXPECT_TRUE(passOn.contains(it.value())) << it.key().toStdString() << " declares for no file that passes on";
    EXPECT_TRUE(missing.isEmpty()) << "pages pushed without a way declared (HALVO_PAGE_WAY) right before the function:\n"
                                   << missing.join(u'\n').toStdString();
    EXPECT_TRUE(spare.isEmpty()) << "page ways declared before a function that pushes no page:\n"
                                 << spare.join(u'\n').toStdString();
}

// Every place of the program that opens a dialog or a bottom sheet declares,
// right before the function that opens it, how a user gets there
// (HALVO_DIALOG_WAY), so that the looks and the leave checks over the
// program's dialogs reach it: a new one without its way fails here, named by
// its file and function; so does a declaration before a function that opens
// none. A dialog is a QDialog of Qt's or of the program (any class deriving
// from one), a sheet one that BottomSheet::open shows, and the platform's
// file dialogs and pickers open one where they are asked; a function that
// makes a dialog under a name it is given hands the declaring on to its
// callers.
TEST(DialogWays, EveryPlaceThatOpensADialogDeclaresItsWay)
{
    const QList<ProgramSource> headers = programSources({u"*.h"_qs, u"*.cpp"_qs});
    // The dialog classes: Qt's, and the program's that derive from one.
    QSet<QString> dialogClasses{u"QDialog"_qs, u"QMessageBox"_qs, u"QFileDialog"_qs, u"QInputDialog"_qs,
                                u"QColorDialog"_qs, u"QFontDialog"_qs, u"QProgressDialog"_qs};
    const QRegularExpression derived(uR"(^\s*class\s+(\w+)(?:\s+final)?\s*:\s*public\s+(?:\w+::)*(\w+))"_qs);
    for (qsizetype before = -1; before != dialogClasses.size();) {
        before = dialogClasses.size();
        for (const ProgramSource &source : headers) {
            for (const QString &line : source.lines) {
                const QRegularExpressionMatch match = derived.match(line);
                if (match.hasMatch() && dialogClasses.contains(match.captured(2)))
                    dialogClasses.insert(match.captured(1));
            }
        }
    }
    EXPECT_TRUE(dialogClasses.contains(u"TaskDialog"_qs)) << "the program's dialog classes were not found";
    const QString classes = QStringList(dialogClasses.begin(), dialogClasses.end()).join(u'|');
    const QRegularExpression opens(u"\\bnew\\s+(?:\\w+::)*(?:"_qs + classes
                                   + uR"()\s*[({]|\bBottomSheet::open\s*\(|->(?:openFiles|chooseSaveLocation|pickDate|pickTime)\s*\()"_qs);
    // A name handed in: not a literal.
    const QRegularExpression namedByCaller(uR"(setObjectName\(\s*(?!u?"|QStringLiteral))"_qs);
    // Code that opens what its callers ask for (they declare the ways).
    const QMap<QString, QString> passOn{
        {u"halvo_pluggable_ui/views/kit/bottom_sheet.cpp"_qs, u"the kit's sheet itself"_qs},
        {u"platform/linux/qt_file_dialogs.cpp"_qs, u"the platform's file dialog: openFiles / chooseSaveLocation"_qs},
        {u"platform/linux/qt_date_time_picker.cpp"_qs, u"the platform's picker: pickDate / pickTime"_qs},
        {u"platform/linux/menu_share.cpp"_qs, u"the desktop's share saves through the file dialog"_qs},
    };
    expectStillThere(passOn);

    const QList<ProgramSource> sources = programSources({u"*.cpp"_qs});
    EXPECT_GT(sources.size(), 100) << "the sources were not found";
    const auto opensIn = [&](const QStringList &body, const QRegularExpression &makers) {
        int places = 0;
        for (const QString &line : body) {
            if (line.trimmed().startsWith(u"//"))
                continue;
            if (opens.match(line).hasMatch() || (!makers.pattern().isEmpty() && makers.match(line).hasMatch()))
                ++places;
        }
        return places;
    };
    // The functions that make a dialog under a name they are given.
    QStringList makerNames;
    for (const ProgramSource &source : sources) {
        if (passOn.contains(source.path))
            continue;
        for (const Definition &definition : definitionsOf(source.lines)) {
            if (opensIn(definition.body, QRegularExpression()) == 0
                || !std::any_of(definition.body.begin(), definition.body.end(),
                                [&](const QString &line) { return namedByCaller.match(line).hasMatch(); }))
                continue;
            const QString head = definition.signature.left(definition.signature.indexOf(u'('));
            const QRegularExpressionMatch name = QRegularExpression(uR"((\w+)\s*$)"_qs).match(head);
            if (name.hasMatch())
                makerNames << name.captured(1);
        }
    }
    EXPECT_TRUE(makerNames.contains(u"titledDialog"_qs)) << "the functions that make named dialogs were not found";
    const QRegularExpression makers(u"\\b(?:"_qs + makerNames.join(u'|') + uR"()\s*\()"_qs);

    QStringList missing;
    QStringList spare;
    int declared = 0;
    for (const ProgramSource &source : sources) {
        if (passOn.contains(source.path))
            continue;
        for (const Definition &definition : definitionsOf(source.lines)) {
            const QString head = definition.signature.left(definition.signature.indexOf(u'('));
            const QRegularExpressionMatch name = QRegularExpression(uR"((\w+)\s*$)"_qs).match(head);
            const bool isMaker = name.hasMatch() && makerNames.contains(name.captured(1));
            const int places = isMaker ? 0 : opensIn(definition.body, makers);
            declared += setAgainstDeclarations(source, definition, places, u"HALVO_DIALOG_WAY(", missing, spare);
        }
    }
    EXPECT_GT(declared, 50) << "the declarations were not found";
    EXPECT_TRUE(missing.isEmpty()) << "dialogs opened without a way declared (HALVO_DIALOG_WAY) before the function:\n"
                                   << missing.join(u'\n').toStdString();
    EXPECT_TRUE(spare.isEmpty()) << "ways declared before a function that opens no dialog:\n"
                                 << spare.join(u'\n').toStdString();
}

// What the program lists at run time is what its sources declare: a
// declaration that the linker dropped (a file nothing else pulls in) or one
// that no longer reads as a way fails here.
TEST(DialogWays, TheProgramListsEveryWayItsSourcesDeclare)
{
    const QRegularExpression declaration(
        uR"re(^HALVO_(PAGE|DIALOG)_WAY\(\{"([^"]*)", "([^"]*)", "([^"]*)"(?:, (true|false)(?:, "([^"]+)")?)?\}\);\s*$)re"_qs);
    QStringList pages;
    QStringList dialogs;
    QStringList unreadable;
    for (const ProgramSource &source : programSources({u"*.cpp"_qs})) {
        for (const QString &line : source.lines) {
            if (!line.startsWith(u"HALVO_PAGE_WAY(") && !line.startsWith(u"HALVO_DIALOG_WAY("))
                continue;
            const QRegularExpressionMatch match = declaration.match(line);
            if (!match.hasMatch())
                unreadable << source.path + u": "_qs + line;
            else
                (match.captured(1) == u"PAGE" ? pages : dialogs) << declaredWay(match);
        }
    }
    EXPECT_EQ(unreadable, QStringList()) << "declarations that do not read as one way on one line";
    EXPECT_GT(pages.size(), 20) << "the page ways were not found";
    EXPECT_GT(dialogs.size(), 50) << "the dialog ways were not found";
    QStringList listedPages;
    for (const halvo_pluggable_ui::PageWay &way : halvo_pluggable_ui::pageWays())
        listedPages << listedWay(way);
    QStringList listedDialogs;
    for (const halvo_pluggable_ui::DialogWay &way : halvo_pluggable_ui::dialogWays())
        listedDialogs << listedWay(way);
    // What one side holds more often than the other.
    const auto beyond = [](QStringList these, const QStringList &those) {
        for (const QString &way : those)
            these.removeOne(way);
        return these.join(u'\n').toStdString();
    };
    EXPECT_EQ(beyond(pages, listedPages), "") << "page ways declared in the sources that the program does not list";
    EXPECT_EQ(beyond(listedPages, pages), "") << "page ways the program lists that no source declares";
    EXPECT_EQ(beyond(dialogs, listedDialogs), "") << "dialog ways declared in the sources that the program does not list";
    EXPECT_EQ(beyond(listedDialogs, dialogs), "") << "dialog ways the program lists that no source declares";
}

// The shared lists of what the stand-in does not reach name what the program
// declares: an entry that names no way or dialog would be tried by no walk,
// and would stay after its way opened.
TEST(PageWays, WhatTheStandInDoesNotReachIsDeclared)
{
    QStringList pageWays;
    for (const halvo_pluggable_ui::PageWay &way : halvo_pluggable_ui::pageWays())
        pageWays << halvo_pluggable_ui::pageWayName(way);
    QStringList dialogs;
    for (const halvo_pluggable_ui::DialogWay &way : halvo_pluggable_ui::dialogWays())
        dialogs << QString::fromUtf8(way.page);
    for (const QString &name : testing::waysTheStandInDoesNotReach())
        EXPECT_TRUE(pageWays.contains(name)) << "listed as not reached, but the program declares no such way: "
                                             << name.toStdString();
    for (const QString &name : testing::dialogsTheStandInDoesNotReach())
        EXPECT_TRUE(dialogs.contains(name)) << "listed as not reached, but the program lists no such dialog: "
                                            << name.toStdString();
}

// Every place of the program that sends or creates something through the
// submission register declares, right before its function, the way a user
// sends it (HALVO_SUBMISSION_WAY), so that the table that presses every
// send and create (HalvoApp.EveryWayOfSendingHoldsItsSubmissionOnce) has a
// row for it: a new one without its way fails here, named by its file and
// function; so does a declaration before a function that submits nothing.
// What the program lists at run time is what the sources declare.
TEST(SubmissionWays, EveryPlaceThatSubmitsDeclaresItsWay)
{
    // Through the register: a CreateOnce made here, a form's own run or
    // handed to a helper, the coordinator's look-up, the attention
    // directory's create dialog, a register's ticket.
    const QRegularExpression submits(
        uR"(\bCreateOnce\s+\w+\s*[({]|\bm_\w*(?:[cC]reates|createOnce)\s*(?:\.run\s*\(|[,)])|\b(?:submitOnce|sendAgainOnce|createArtifactRecordOnce|openCreateDialog)\s*\(|\bSubmissionRegister::Ticket\s+\w+\s*=)"_qs);
    // A function that submits what its callers hand it (they declare the
    // ways): one that takes a CreateOnce, and the register's own steps.
    const QRegularExpression handedIn(uR"(\bCreateOnce\s*&?\s*\w+\s*[,)=])"_qs);
    const QStringList steps{u"submitOnce"_qs, u"sendAgainOnce"_qs, u"createArtifactRecordOnce"_qs,
                            u"openCreateDialog"_qs};
    const QMap<QString, QString> passOn{
        {u"halvo_ai_kavra_app/coordinator/services/kavra_api_service.cpp"_qs,
         u"the coordinator client's register of what it delivered, under every way that sends there"_qs},
        {u"halvo_pluggable_ui/views/kit/create_once.cpp"_qs, u"CreateOnce itself"_qs},
    };
    // Functions that run what their opener declared, by file and name.
    const QMap<QString, QString> runsForOpener{
        {u"attention_admin/views/attention_directory_views.cpp: run"_qs,
         u"the attention directory's create dialog, which each of its openers declares (openCreateDialog)"_qs},
    };
    QSet<QString> runForOpener;
    expectStillThere(passOn);
    const QRegularExpression declaration(uR"re(^HALVO_SUBMISSION_WAY\("([^"]+)"\);\s*$)re"_qs);
    QStringList missing;
    QStringList spare;
    QStringList declared;
    QStringList unreadable;
    int passingOn = 0;
    for (const ProgramSource &source : programSources({u"*.cpp"_qs})) {
        for (const QString &line : source.lines) {
            if (!line.startsWith(u"HALVO_SUBMISSION_WAY("))
                continue;
            const QRegularExpressionMatch match = declaration.match(line);
            if (match.hasMatch())
                declared << match.captured(1);
            else
                unreadable << source.path + u": "_qs + line;
        }
        const bool filePassesOn = passOn.contains(source.path);
        for (const Definition &definition : definitionsOf(source.lines)) {
            int places = 0;
            for (const QString &line : definition.body) {
                if (!line.trimmed().startsWith(u"//") && submits.match(line).hasMatch())
                    ++places;
            }
            const QString head = definition.signature.left(definition.signature.indexOf(u'('));
            const QRegularExpressionMatch name = QRegularExpression(uR"((\w+)\s*$)"_qs).match(head);
            const QString named = source.path + u": "_qs + (name.hasMatch() ? name.captured(1) : QString());
            if (places > 0 && runsForOpener.contains(named))
                runForOpener.insert(named);
            if (places > 0
                && (filePassesOn || handedIn.match(definition.signature).hasMatch() || runsForOpener.contains(named)
                    || (name.hasMatch() && steps.contains(name.captured(1))))) {
                places = 0;
                ++passingOn;
            }
            setAgainstDeclarations(source, definition, places, u"HALVO_SUBMISSION_WAY(", missing, spare);
        }
    }
    for (auto it = runsForOpener.begin(); it != runsForOpener.end(); ++it)
        EXPECT_TRUE(runForOpener.contains(it.key())) << "no longer submits there: " << it.key().toStdString();
    EXPECT_EQ(unreadable, QStringList()) << "declarations that do not read as one way on one line";
    EXPECT_GT(declared.size(), 20) << "the declarations were not found";
    EXPECT_GE(passingOn, 3) << "the register's own steps were not found";
    EXPECT_TRUE(missing.isEmpty()) << "sends or creates without a way declared (HALVO_SUBMISSION_WAY) before the "
                                      "function:\n"
                                   << missing.join(u'\n').toStdString();
    EXPECT_TRUE(spare.isEmpty()) << "submission ways declared before a function that submits nothing:\n"
                                 << spare.join(u'\n').toStdString();
    QStringList listed = halvo_pluggable_ui::submissionWays();
    listed.sort();
    declared.sort();
    EXPECT_EQ(listed, declared) << "the ways the program lists are not those its sources declare";
}
