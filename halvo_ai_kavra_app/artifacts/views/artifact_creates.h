#pragma once

#include "halvo_ai_kavra_app/artifacts/views/goal_add_screen.h"
#include "halvo_pluggable_ui/views/kit/create_once.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace kavra_admin {
class KavraApiClient;
}

namespace halvo_ai_kavra_app::artifacts {

// Creates a goal, sub-artifact or requirement once (see
// halvo_pluggable_ui::CreateOnce): after a create that may have stored it,
// the same saved again finds its record by what identifies it and counts as
// saved. A slug another record holds is refused in the form's words.
QCoro::Task<halvo_pluggable_ui::CreateOnce::Result> createArtifactRecordOnce(
    halvo_pluggable_ui::CreateOnce &creates, QString sent, halvo_pluggable_ui::CreateOnce::Find find,
    halvo_pluggable_ui::CreateOnce::Create create);

// What a goal's form sends, below `parent` (empty for a top-level goal).
QString goalFormSent(const GoalFormResult &result, const QString &parent);

// Whether the index holds the goal `slug` of `tenant` with `title` below
// `parent` (a goal's slug; empty for a top-level goal).
QCoro::Task<bool> goalStored(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString tenant, QString slug,
                             QString title, QString parent);
// Whether the index holds the artifact `slug` with `title` below `parent`.
QCoro::Task<bool> subArtifactStored(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString slug,
                                    QString title, QString parent);
// The ids of the requirements of `statement` and `priority` of the artifact
// `artifact`. A requirement carries no time: one that stood before a save
// went out is not that save's (`CreateOnce::readingBefore`).
QCoro::Task<QStringList> requirementsMatching(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                                              QString artifact, QString statement, QString priority);

} // namespace halvo_ai_kavra_app::artifacts
