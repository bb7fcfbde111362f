/*
 * Pairs creates with the lookups that tell whether an earlier attempt was stored.
 * createArtifactRecordOnce() hands both to CreateOnce::run() with a text of what was sent;
 * goalFormSent() builds that text for goals. The lookups load the lists anew through the client
 * and compare fields, so they keep no state between calls.
 */
#include "halvo_ai_kavra_app/artifacts/views/artifact_creates.h"

#include "halvo_ai_kavra_app/artifacts/models/artifact.h"
#include "halvo_ai_kavra_app/artifacts/models/goal.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/services/kavra_api_exception.h"
#include "platform/net/failure_words.h"

namespace halvo_ai_kavra_app::artifacts {

using halvo_pluggable_ui::CreateOnce;

QCoro::Task<CreateOnce::Result> createArtifactRecordOnce(CreateOnce &creates, QString sent, CreateOnce::Find find,
                                                         CreateOnce::Create create)
{
    co_return co_await creates.run(std::move(sent), std::move(find), [create]() -> QCoro::Task<void> {
        try {
            co_await create();
        } catch (const kavra_admin::KavraApiException &error) {
            // Just 409 gets new words, with the original message kept as the error text; other
            // statuses and exception types pass on unchanged.
            if (error.statusCode() != 409)
                throw;
            throw platform::WordedError(error.what(),
                                        platform::Words(u"Diesen Slug gibt es schon; bitte einen anderen wählen."_qs,
                                                        u"This slug exists already; choose another one."_qs));
        }
    });
}

QString goalFormSent(const GoalFormResult &result, const QString &parent)
{
    // The field order is fixed, so equal forms give equal texts. A missing optional field and an
    // empty one both become an empty line.
    return QStringList{result.tenant, parent, result.slug, result.title, result.priority,
                       result.targetDate.value_or(QString()), result.successCriteria.value_or(QString()),
                       result.why.value_or(QString()), result.description.value_or(QString())}
        .join(u'\n');
}

QCoro::Task<bool> goalStored(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString tenant, QString slug,
                             QString title, QString parent)
{
    for (const GoalRef &goal : co_await loadAllGoals(client)) {
        if (goal->tenant != tenant || goal->slug != slug || goal->title != title)
            continue;
        const QString named = goal->parentGoal.value_or(QString());
        // A goal may name its parent with or without the tenant: for tenant "acme" and parent
        // "q3", both "q3" and "acme/q3" match.
        if (named == parent || named == tenant + u'/' + parent)
            co_return true;
    }
    co_return false;
}

QCoro::Task<bool> subArtifactStored(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString slug,
                                    QString title, QString parent)
{
    for (const ArtifactRef &artifact : co_await loadAllArtifacts(client)) {
        if (artifact->slug == slug && artifact->title == title && artifact->parent.value_or(QString()) == parent)
            co_return true;
    }
    co_return false;
}

QCoro::Task<QStringList> requirementsMatching(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                              QString artifact, QString statement, QString priority)
{
    QString tenant;
    for (const ArtifactRef &listed : co_await loadAllArtifacts(client)) {
        if (listed->slug == artifact)
            tenant = listed->tenant;
    }
    QStringList ids;
    // An artifact that is not in the index gives an empty list, without asking for requirements.
    if (tenant.isEmpty())
        co_return ids;
    for (const Requirement &requirement : co_await loadRequirements(client, tenant, artifact)) {
        // The stored statement is trimmed but the argument is not, so callers must pass it trimmed
        // to get a match.
        if (requirement.statement.trimmed() == statement && requirement.priority == priority)
            ids.append(requirement.id);
    }
    co_return ids;
}

} // namespace halvo_ai_kavra_app::artifacts
