#pragma once

#include "halvo_base/json/json_reader.h"
#include "kavra_admin/models/jsonl_page.h"
#include "kavra_admin/models/kavra_log.h"
#include "kavra_admin/models/machine.h"
#include "kavra_admin/models/preview_ports_snapshot.h"
#include "kavra_admin/models/scheduled_task.h"
#include "kavra_admin/models/scheduler_status.h"
#include "kavra_admin/services/kavra_api_exception.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kavra_admin {

namespace detail {
struct KavraApiConnection;
}

// What one page of a JSON-lines topic asks for. The two flags reach the
// server only on a request without `beforeId`.
struct JsonlPageOptions
{
    std::optional<int> limit;
    QString beforeId;
    bool includePendingRfv = false;
    bool includeArtifactTagged = false;
};

// The client of the fleet's main API: every call is one HTTP request with the
// operator key as bearer token and JSON both ways. It keeps no state between
// calls, sets no time-out and never retries. A status of 400 or more fails
// with KavraApiException, no answer at all with KavraApiTransportException,
// an answer of the wrong shape with KavraApiFormatException.
//
// Path parameters are percent-encoded, so no slug, id or file path can
// change which resource a call reaches; a parameter (or file path segment)
// that is "." or ".." cannot be sent faithfully and fails the call with
// std::invalid_argument before anything is sent. Redirects are followed only
// on the same origin, so the key never travels to another host. Calls in
// flight finish safely even when the client is destroyed first.
class KavraApiClient
{
public:
    KavraApiClient(const QString &baseUrl, const QString &apiKey);
    ~KavraApiClient();
    KavraApiClient(const KavraApiClient &) = delete;
    KavraApiClient &operator=(const KavraApiClient &) = delete;

    QString baseUrl() const;

    // Machines, terminal panes and uploads.
    QCoro::Task<QList<Machine>> listMachines() const;
    QCoro::Task<QList<halvo_base::Json>> listTmuxSessions(const QString &machine) const;
    QCoro::Task<QList<halvo_base::Json>> listAgents(const QString &machine, const QString &session) const;
    // The pane text is the answer's "output".
    QCoro::Task<halvo_base::Json> captureOutput(const QString &machine, const QString &target) const;
    // A target is "<session>:<window>" or a bare session name.
    QCoro::Task<halvo_base::Json> sendCommand(const QString &machine, const QString &command,
                                              const QString &target, bool enter = true) const;
    // No overlays (204, an empty answer or one that is not a list) is an empty list.
    QCoro::Task<QList<halvo_base::Json>> fetchTmuxOverlayList(const QString &machine, const QString &session,
                                                              const QString &window) const;
    // The stored file's path is the answer's "path".
    QCoro::Task<halvo_base::Json> uploadExchangeFile(const QString &machine, const QByteArray &bytes,
                                                     const QString &fileName, const QString &subPath) const;

    // Preview ports and the fleet log.
    QCoro::Task<PreviewPortsSnapshot> getPreviewPorts(const QString &machine) const;
    QCoro::Task<halvo_base::Json> killPreviewPort(const QString &machine, int port) const;
    QCoro::Task<QList<KavraLog>> listLogs() const;

    // The scheduler on its machine.
    QCoro::Task<SchedulerStatus> getSchedulerStatus() const;
    QCoro::Task<QList<ScheduledTask>> listScheduledTasks() const;
    QCoro::Task<ScheduledTask> createScheduledTask(const halvo_base::Json &body) const;
    QCoro::Task<ScheduledTask> updateScheduledTask(qint64 id, const halvo_base::Json &body) const;
    QCoro::Task<ScheduledTask> toggleScheduledTask(qint64 id, bool enabled) const;
    QCoro::Task<halvo_base::Json> triggerScheduledTask(qint64 id) const;
    QCoro::Task<void> deleteScheduledTask(qint64 id) const;
    QCoro::Task<QList<TaskRun>> getScheduledTaskRuns(qint64 id) const;

    // Per-user preferences and document views, sent with the user's id.
    QCoro::Task<halvo_base::Json> getUserPref(const QString &key, const QString &userId) const;
    QCoro::Task<void> putUserPref(const QString &key, const halvo_base::Json &value, const QString &userId) const;
    QCoro::Task<JsonlPage> getUserPrefJsonlPage(const QString &key, const QString &userId,
                                                const JsonlPageOptions &options = {}) const;
    QCoro::Task<QList<halvo_base::Json>> getUserPrefJsonl(const QString &key, const QString &userId) const;
    QCoro::Task<void> appendUserPrefJsonl(const QString &key, const halvo_base::Json &line,
                                          const QString &userId) const;
    QCoro::Task<halvo_base::Json> getDocumentView(const QString &documentId, const QString &userId) const;
    QCoro::Task<void> putDocumentView(const QString &documentId, const halvo_base::Json &state,
                                      const QString &userId) const;

    // Documents pinned to a chat session; an unknown session has none.
    QCoro::Task<QList<halvo_base::Json>> listChatSessionPinned(const QString &sessionId) const;
    // The document's markdown, empty when the answer has none.
    QCoro::Task<QString> readChatSessionPinned(const QString &path) const;

    // The coordinator's project files; paths are relative, framing "/" ignored.
    QCoro::Task<QString> readProjectFile(const QString &path) const;
    // A listed file's text; none where the coordinator says that it is not
    // there (it went meanwhile). Every other failure is thrown: a list read
    // file by file is never shown shorter for a read that failed.
    QCoro::Task<std::optional<QString>> readListedProjectFile(QString path) const;
    QCoro::Task<QList<halvo_base::Json>> listProjectFiles(const QString &path) const;
    // A ZIP archive of the folder.
    QCoro::Task<QByteArray> readProjectFolderZip(const QString &path) const;

    // Artifacts, relationships, roll-ups and feedback.
    QCoro::Task<halvo_base::Json> getArtifactsIndex() const;
    QCoro::Task<halvo_base::Json> getArtifactsDashboard() const;
    QCoro::Task<halvo_base::Json> getEntity(const QString &key) const;
    QCoro::Task<halvo_base::Json> createEntity(const QString &entityType, const QString &tenant,
                                               const QString &slug, const halvo_base::Json &body) const;
    // Empty optional texts are left out of the request.
    QCoro::Task<halvo_base::Json> createGoal(const QString &tenant, const QString &slug, const QString &title,
                                             const QString &priority, const QString &parent = {},
                                             const QString &targetDate = {}, const QString &successCriteria = {},
                                             const QString &why = {}, const QString &description = {}) const;
    QCoro::Task<halvo_base::Json> linkGoalArtifact(const QString &artifactSlug, const QString &goalSlug) const;
    QCoro::Task<halvo_base::Json> addArtifactRequirement(const QString &artifact, const QString &statement,
                                                         const QString &priority,
                                                         const std::optional<QString> &rationale = {}) const;
    QCoro::Task<halvo_base::Json> createSubArtifact(const QString &tenant, const QString &parent,
                                                    const QString &slug, const QString &title,
                                                    const std::optional<QString> &description = {}) const;
    QCoro::Task<QList<halvo_base::Json>> listRelationships(const std::optional<QString> &source = {},
                                                           const std::optional<QString> &target = {}) const;
    // The roll-up document as text.
    QCoro::Task<QString> getTenantRollup(const QString &tenant, int depth,
                                         const std::optional<QString> &entityType = {}) const;
    QCoro::Task<QString> getEntityRollup(const QString &key, int depth) const;
    QCoro::Task<halvo_base::Json> getEntityFeedback(const QString &key) const;
    QCoro::Task<halvo_base::Json> getTenantFeedback(const QString &tenant,
                                                    const std::optional<QString> &author = {},
                                                    const std::optional<QString> &status = {}) const;
    // The operator-activity records of an artifact slug.
    QCoro::Task<QList<halvo_base::Json>> getArtifactFeedback(const QString &key) const;
    QCoro::Task<halvo_base::Json> getActiveWorkstreams(int limit) const;

    // Users (named by their slug), their tenants and to-dos, roles and audit.
    QCoro::Task<QList<halvo_base::Json>> listUsers() const;
    QCoro::Task<halvo_base::Json> getUser(const QString &userSlug) const;
    QCoro::Task<halvo_base::Json> createUser(const QString &email, const QString &slug,
                                             const QString &displayName, const QStringList &roles) const;
    QCoro::Task<halvo_base::Json> patchUser(const QString &userSlug, const halvo_base::Json &changes) const;
    QCoro::Task<halvo_base::Json> deactivateUser(const QString &userSlug) const;
    QCoro::Task<halvo_base::Json> changeUserPassword(const QString &userSlug, const QString &currentPassword,
                                                     const QString &newPassword) const;
    QCoro::Task<halvo_base::Json> setUserPassword(const QString &userSlug, const QString &newPassword) const;
    QCoro::Task<QList<halvo_base::Json>> getUserAuditLog(const QString &userSlug) const;
    QCoro::Task<QStringList> fetchTenants(const QString &userSlug) const;
    // The tenant list after the addition.
    QCoro::Task<QStringList> addTenant(const QString &userSlug, const QString &name) const;
    // At most 500 to-dos from the first; the caller reads "todos".
    QCoro::Task<halvo_base::Json> fetchTodos(const QString &userSlug) const;
    QCoro::Task<halvo_base::Json> addTodo(const QString &userSlug, const halvo_base::Json &todo) const;
    QCoro::Task<halvo_base::Json> patchTodo(const QString &userSlug, const QString &todoId,
                                            const halvo_base::Json &changes) const;
    QCoro::Task<halvo_base::Json> deleteTodo(const QString &userSlug, const QString &todoId) const;
    QCoro::Task<halvo_base::Json> getPermissionMatrix() const;
    // matrix: role name to permission name to flag.
    QCoro::Task<halvo_base::Json> savePermissionMatrix(const halvo_base::Json &matrix) const;

    // Knowledge packs.
    QCoro::Task<QList<halvo_base::Json>> listKnowledgePacks() const;
    QCoro::Task<halvo_base::Json> getKnowledgePack(const QString &slug) const;
    QCoro::Task<halvo_base::Json> regenerateKnowledgePack(const QString &slug) const;
    // The snapshot document as text.
    QCoro::Task<QString> getKnowledgePackSnapshot(const QString &slug, const QString &snapshotId) const;

    // Device registration for push notifications.
    QCoro::Task<halvo_base::Json> registerPushToken(const QString &deviceToken,
                                                    const std::optional<QString> &machine = {},
                                                    const std::optional<QString> &platform = {},
                                                    const std::optional<QString> &appVersion = {}) const;

private:
    // Shared with the calls in flight, which may outlive the client.
    std::shared_ptr<detail::KavraApiConnection> m_connection;
};

} // namespace kavra_admin
