/*
 * Drives the sub-artifact and requirement forms as live widgets against a fake coordinator, and
 * checks three ends of a submit: the body that reaches the coordinator, the texts the form shows,
 * and the value the callback hands back. The tests take their forms from a FormRig, find the
 * fields by object name, and either click the submit button or run submit() to its end. A
 * successful submit closes the form, which then deletes itself, so the tests hold it in a QPointer
 * and wait for that to turn null. After a rejected or failed submit the same pointer must still be
 * set.
 */
#include "halvo_ai_kavra_app/artifacts/tests/artifacts_test_support.h"
#include "halvo_ai_kavra_app/artifacts/views/artifact_forms.h"

#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace halvo_ai_kavra_app::artifacts;
using namespace artifacts_test;
using halvo_base::Json;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

// Holds the coordinator, the services and the list the callbacks write to. The forms have no
// parent and the rig doesn't own them. Their callbacks capture the rig's address, so a form must
// not report a result after its rig is gone.
struct FormRig
{
    // Registers the "data-platform" artifact that both kinds of form name as their parent. The
    // members already exist when this body runs, so the coordinator's address can be read for the
    // client.
    FormRig()
    {
        halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::ThemeMode::Light);
        coordinator.artifacts().addArtifact(u"drovani"_s, u"data-platform"_s, u"Data Platform"_s);
        services.client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"key"_s);
    }

    SubArtifactAddScreen *subForm()
    {
        // The callback appends each slug to the list, so the list's length also tells how often a
        // form reported success.
        auto *form = new SubArtifactAddScreen(services, u"drovani"_s, u"data-platform"_s, u"Data Platform"_s,
                                              [this](const QString &slug) { created << slug; });
        // Nobody else frees the form. Qt deletes it from the event loop after close(), not inside
        // close(), so a QPointer to it turns null a little later.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->resize(420, 700);
        form->show();
        return form;
    }

    RequirementAddScreen *requirementForm()
    {
        // The callback joins both arguments into one entry, such as "R1 P2", so a single
        // comparison checks the id and the priority together.
        auto *form = new RequirementAddScreen(services, u"data-platform"_s, u"Data Platform"_s,
                                              [this](const QString &id, const QString &priority) {
                                                  created << id + u' ' + priority;
                                              });
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->resize(420, 700);
        form->show();
        return form;
    }

    // Declared before the services so that it is destroyed after them: the client in the services
    // talks to this coordinator's address.
    testing::FakeCoordinatorService coordinator;
    ArtifactScreenServices services;
    QStringList created;
};

// Gives the text of the named label, or an empty string when the label doesn't exist or is hidden.
// An expected "" therefore means that the user sees no such error. Visibility is asked relative to
// the form, so the answer doesn't depend on whether the form itself is on screen.
QString shownError(QWidget *form, const QString &name)
{
    auto *label = form->findChild<QLabel *>(name);
    return label && label->isVisibleTo(form) ? label->text() : QString();
}

} // namespace

// Plays each case step by step on a fresh form and checks the slug and the override flag after
// every step, so a wrong state in between shows up even if the last one is right. setText() emits
// textChanged but not textEdited, so a form that listened to textEdited alone would fail here.
TEST(SubArtifactAdd, TheSlugFollowsTheTitleUntilTheOperatorTypesOne)
{
    // Each step types into the title ("t") or the slug ("s") field.
    struct Step
    {
        char field;
        const char *text;
        const char *slug;
        bool overridden;
    };
    // The umlauts and ß are spelled out, while é is not folded: it and the blank after it become
    // one hyphen, so "Café Müller" gives "caf-mueller". Typing the slug that was derived anyway
    // ("alpha") is no override, and the next title still moves it. After "eigener" the title
    // "Alpha Beta" changes nothing. Clearing the slug ends the override but leaves the field
    // empty, until "Gamma" fills it again.
    const QList<QList<Step>> cases{
        {{'t', "Online Academy", "online-academy", false}},
        {{'t', "Über Größe!", "ueber-groesse", false}},
        {{'t', "Café Müller", "caf-mueller", false}},
        {{'t', "?!", "", false}},
        {{'t', "Alpha", "alpha", false}, {'s', "alpha", "alpha", false}, {'t', "Alpha Beta", "alpha-beta", false}},
        {{'t', "Alpha", "alpha", false}, {'s', "eigener", "eigener", true}, {'t', "Alpha Beta", "eigener", true},
         {'s', "", "", false}, {'t', "Gamma", "gamma", false}},
    };
    FormRig rig;
    for (const auto &steps : cases) {
        SCOPED_TRACE(steps.first().text);
        QPointer<SubArtifactAddScreen> form = rig.subForm();
        auto *title = form->findChild<QLineEdit *>(u"subArtifactTitle"_s);
        auto *slug = form->findChild<QLineEdit *>(u"subArtifactSlug"_s);
        for (const Step &step : steps) {
            (step.field == 't' ? title : slug)->setText(QString::fromUtf8(step.text));
            EXPECT_EQ(slug->text(), QString::fromUtf8(step.slug)) << step.text;
            EXPECT_EQ(form->slugOverridden(), step.overridden) << step.text;
        }
        EXPECT_EQ(form->findChild<QLabel *>(u"subArtifactSlugHelp"_s)->text(),
                  form->slugOverridden() ? u"Manuell überschrieben — Feld leeren, um wieder automatisch abzuleiten"_s
                                         : u"Automatisch abgeleitet. Antippen, um zu überschreiben."_s);
        form->close();
    }
}

// Runs submit() to its end instead of clicking, so the error labels are up to date when they are
// read.
TEST(SubArtifactAdd, InvalidFieldsSendNothingAndShowTheirTexts)
{
    struct Case
    {
        const char *title;
        const char *slug;
        const char *titleError;
        const char *slugError;
    };
    // Lengths count after trimming: " a " is one character and misses the minimum of two. "?!" has
    // two characters and passes as a title, but derives an empty slug, so the complaint lands on
    // the slug. An empty expected text means that this field must show no error.
    const QList<Case> cases{
        {" a ", "ok", "mindestens 2 Zeichen", ""},
        {"?!", "", "", "darf nicht leer sein"},
        {"Gut", "Gross", "", "nur a-z, 0-9, -; Start mit alphanum"},
        {"Gut", "-lead", "", "nur a-z, 0-9, -; Start mit alphanum"},
        {"Gut", "under_score", "", "nur a-z, 0-9, -; Start mit alphanum"},
    };
    FormRig rig;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slug);
        QPointer<SubArtifactAddScreen> form = rig.subForm();
        form->findChild<QLineEdit *>(u"subArtifactTitle"_s)->setText(QString::fromUtf8(c.title));
        form->findChild<QLineEdit *>(u"subArtifactSlug"_s)->setText(QString::fromUtf8(c.slug));
        testing::runTask(form->submit());
        EXPECT_EQ(shownError(form, u"subArtifactTitleError"_s), QString::fromUtf8(c.titleError));
        EXPECT_EQ(shownError(form, u"subArtifactSlugError"_s), QString::fromUtf8(c.slugError));
        form->close();
    }
    // Checked once after the loop, as the rig is shared: a request sent by one of the cases would
    // still be in the list.
    EXPECT_TRUE(rig.coordinator.artifacts().created().isEmpty());
}

TEST(SubArtifactAdd, SendsTrimmedValuesOnceAndHandsTheSlugBack)
{
    struct Case
    {
        const char *description;
        const char *slug;
        Json expected;
    };
    // A blank description leaves the key out of the body instead of sending an empty text. One
    // with content is trimmed, so " Kurz. " arrives as "Kurz.".
    const QList<Case> cases{
        {"  ", "  my-slug ",
         Json{{"tenant", "drovani"}, {"parent", "data-platform"}, {"slug", "my-slug"}, {"title", "Neu"}}},
        {" Kurz. ", "other-2 ",
         Json{{"tenant", "drovani"},
                         {"parent", "data-platform"},
                         {"slug", "other-2"},
                         {"title", "Neu"},
                         {"description", "Kurz."}}},
    };
    FormRig rig;
    for (const Case &c : cases) {
        QPointer<SubArtifactAddScreen> form = rig.subForm();
        form->findChild<QLineEdit *>(u"subArtifactTitle"_s)->setText(u" Neu "_s);
        form->findChild<QLineEdit *>(u"subArtifactSlug"_s)->setText(QString::fromUtf8(c.slug));
        form->findChild<QPlainTextEdit *>(u"subArtifactDescription"_s)->setPlainText(QString::fromUtf8(c.description));
        auto *submit = form->findChild<QPushButton *>(u"subArtifactSubmit"_s);
        // The coordinator keeps the records of earlier cases, so the test counts from here rather
        // than from zero.
        const qsizetype before = rig.coordinator.artifacts().created().size();
        submit->click();
        // Read straight after the click, before the test waits for anything: the form must lock
        // itself at once, not when the answer arrives.
        EXPECT_TRUE(form->submitting());
        // A click on the disabled button would be swallowed by Qt. The second press below
        // therefore calls submit() directly, so that the form's own guard is tested.
        EXPECT_FALSE(submit->isEnabled());
        // A second press while the request runs does nothing.
        testing::runTask(form->submit());
        // Success shows as the form's own disappearance: it closes, and the delete-on-close
        // attribute set by the rig frees it.
        ASSERT_TRUE(waitUntil([&] { return form.isNull(); }));
        // An assertion, because last() on the next line needs a list that isn't empty. Exactly one
        // more record also proves that the second press sent nothing.
        ASSERT_EQ(rig.coordinator.artifacts().created().size(), before + 1);
        EXPECT_EQ(rig.coordinator.artifacts().created().last().dump(), c.expected.dump());
    }
    EXPECT_EQ(rig.created, (QStringList{u"my-slug"_s, u"other-2"_s}));
}

TEST(SubArtifactAdd, AFailedRequestKeepsTheFormAndShowsTheError)
{
    FormRig rig;
    rig.coordinator.http().on(u"POST"_s, u"/api/talvik/artifacts/sub-artifact"_s,
                              ScriptedReply::json(R"({"detail":"slug exists"})", 409));
    QPointer<SubArtifactAddScreen> form = rig.subForm();
    // The title alone is enough: the slug derives from it as "neu", so the checks pass and the
    // request goes out.
    form->findChild<QLineEdit *>(u"subArtifactTitle"_s)->setText(u"Neu"_s);
    clickChild(form, u"subArtifactSubmit"_s);
    QDialog *error = waitForDialog(u"errorDialog"_s);
    ASSERT_TRUE(error);
    // A slug another record holds is said in the form's words, not the service's.
    EXPECT_TRUE(hasLabel(*error, u"Sub-Artifact anlegen fehlgeschlagen.\nDiesen Slug gibt es schon; bitte einen anderen "
                                 u"wählen."_s));
    error->reject();
    // The pointer would be null had the form closed on the failure. The assertion comes before the
    // lines that use the form again.
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->submitting());
    EXPECT_EQ(form->findChild<QLineEdit *>(u"subArtifactTitle"_s)->text(), u"Neu");
    EXPECT_TRUE(rig.created.isEmpty());
    form->close();
}

TEST(RequirementAdd, SendsTheBodyWithoutTenantOnceAndReportsTheNewId)
{
    struct Case
    {
        const char *statement;
        int priorityIndex;
        const char *rationale;
        Json expected;
        QString created;
    };
    // The index picks the priority: 0 is P1 and 1 is P2. As with the description of a
    // sub-artifact, a blank rationale is left out and the other texts are trimmed. The ids R1 and
    // R2 come from the fake, which numbers on because both cases share one rig.
    const QList<Case> cases{
        {"  Muss offline gehen  ", 1, " ",
         Json{{"artifact", "data-platform"}, {"statement", "Muss offline gehen"}, {"priority", "P2"}}, u"R1 P2"_s},
        {"Schnell starten", 0, " Kunden warten ",
         Json{{"artifact", "data-platform"},
              {"statement", "Schnell starten"},
              {"priority", "P1"},
              {"rationale", "Kunden warten"}},
         u"R2 P1"_s},
    };
    FormRig rig;
    for (const Case &c : cases) {
        QPointer<RequirementAddScreen> form = rig.requirementForm();
        form->findChild<QPlainTextEdit *>(u"requirementStatement"_s)->setPlainText(QString::fromUtf8(c.statement));
        form->findChild<QComboBox *>(u"requirementPriority"_s)->setCurrentIndex(c.priorityIndex);
        form->findChild<QPlainTextEdit *>(u"requirementRationale"_s)->setPlainText(QString::fromUtf8(c.rationale));
        const qsizetype before = rig.coordinator.artifacts().created().size();
        clickChild(form, u"requirementSubmit"_s);
        EXPECT_TRUE(form->submitting());
        // Called directly while the first request is still running, and it must add no second
        // record.
        testing::runTask(form->submit());
        ASSERT_TRUE(waitUntil([&] { return form.isNull(); }));
        ASSERT_EQ(rig.coordinator.artifacts().created().size(), before + 1);
        EXPECT_EQ(rig.coordinator.artifacts().created().last().dump(), c.expected.dump());
        // Read after the form is gone, so the callback must have run by the time the form has
        // deleted itself.
        EXPECT_EQ(rig.created.last(), c.created);
    }
}

TEST(RequirementAdd, AShortStatementIsRejectedAndAFailureKeepsTheForm)
{
    FormRig rig;
    QPointer<RequirementAddScreen> form = rig.requirementForm();
    // Eight characters as typed but four once trimmed, one short of the minimum of five.
    form->findChild<QPlainTextEdit *>(u"requirementStatement"_s)->setPlainText(u"  abcd  "_s);
    testing::runTask(form->submit());
    EXPECT_EQ(shownError(form, u"requirementStatementError"_s), u"min. 5 Zeichen");
    EXPECT_TRUE(rig.coordinator.artifacts().created().isEmpty());

    // The id is a number where the form expects text such as "R7". Such an answer must count as a
    // failure: the form stays open and the callback isn't called.
    rig.coordinator.http().on(u"POST"_s, u"/api/talvik/artifacts/requirement"_s, ScriptedReply::json(R"({"id":7})"));
    // Exactly five characters, the shortest statement that passes.
    form->findChild<QPlainTextEdit *>(u"requirementStatement"_s)->setPlainText(u"abcde"_s);
    clickChild(form, u"requirementSubmit"_s);
    QDialog *error = waitForDialog(u"errorDialog"_s);
    ASSERT_TRUE(error);
    EXPECT_TRUE(hasLabel(*error, u"Requirement anlegen fehlgeschlagen.\nEin unerwarteter Fehler ist aufgetreten."_s));
    error->reject();
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->submitting());
    EXPECT_TRUE(rig.created.isEmpty());
    form->close();
}
