/*
 * Keeps the view state of one open document in memory and mirrors it to the fleet. Opening or
 * rereading a document runs a load, and each edit goes as a function through one common step that
 * applies it at once, records it for replay while no stored state has been read, and arms the save
 * timer. The timer, as well as opening another document, closing and destruction, hands the state
 * to a queue that a single coroutine empties one request at a time. The recorded owner, not the
 * user signed in at the moment of saving, decides under whose id a save goes. Flushing has to come
 * before the open document or its owner is replaced, since it reads both.
 */
#include "halvo_ai_kavra_app/preferences/state/current_document_view_notifier.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QPointer>
#include <QSet>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toStdString;
using halvo_log::errorText;
using halvo_pluggable_ui::AnchorComments;
using halvo_pluggable_ui::DocComment;
using halvo_pluggable_ui::DocumentViewState;
using halvo_pluggable_ui::SelectedSection;

namespace {

const QString kChatSessions = QStringLiteral("/opt/projects/data/chat-sessions/");

void warnSaveFailed(const QString &key, const halvo_log::CaughtError &error)
{
    Json extra = Json::object();
    extra["sanitised"] = toStdString(key);
    extra["error"] = toStdString(error.text);
    halvo_log::ErrorReporter::warn(QStringLiteral("kavra_app.doc_view_save"), QStringLiteral("save_failed"),
                                   QStringLiteral("Persisting document-view state failed: ") + error.text, extra);
}

// One save that nobody waits for (the notifier is going away).
QCoro::Task<void> putUnattended(const kavra_admin::KavraApiClient *client, QString key, Json state, QString userId)
{
    // The coroutine touches no notifier member: the client is handed in, and key, state and user
    // id are by-value parameters that live in the coroutine's own frame, so the request can finish
    // after the notifier is gone.
    try {
        co_await client->putDocumentView(key, state, userId);
    } catch (const std::exception &error) {
        warnSaveFailed(key, halvo_log::CaughtError::fromException(error));
    }
}

// Works on its own copy of the list and returns it. `edit` gets the comments of the first entry
// with the anchor, or an empty list when there is none. An entry that ends up empty is removed,
// and a new one is appended only when `edit` put something in, so an update or deletion for an
// unknown anchor leaves no empty entry behind.
QList<AnchorComments> withComments(QList<AnchorComments> comments, const QString &anchor,
                                   const std::function<void(QList<DocComment> &)> &edit)
{
    for (qsizetype i = 0; i < comments.size(); ++i) {
        if (comments[i].anchor != anchor)
            continue;
        edit(comments[i].comments);
        if (comments[i].comments.isEmpty())
            comments.removeAt(i);
        return comments;
    }
    AnchorComments added{anchor, {}};
    edit(added.comments);
    if (!added.comments.isEmpty())
        comments.append(std::move(added));
    return comments;
}

} // namespace

const halvo_pluggable_ui::Provider<CurrentDocumentViewNotifier> currentDocumentViewProvider{
    "currentDocumentViewProvider",
    [](halvo_pluggable_ui::ProviderContainer &) { return std::make_shared<CurrentDocumentViewNotifier>(); }};

CurrentDocumentViewNotifier::CurrentDocumentViewNotifier(const halvo_base::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &CurrentDocumentViewNotifier::flushSave);
}

CurrentDocumentViewNotifier::~CurrentDocumentViewNotifier()
{
    // Comes first because it may still add a job to the queue, or start the sending coroutine when
    // none runs. The loop below then sees just the jobs that this coroutine has not taken.
    flushPending();
    // The save in flight finishes on its own; the ones behind it go out now.
    for (auto &job : m_queue)
        putUnattended(client(), job.key, std::move(job.state), job.userId);
}

// A path under the prefix keeps everything after it: "/opt/projects/data/chat-sessions/s1/a.md"
// gives "s1/a.md". Otherwise the empty part before a leading slash counts too: "/a/b/c" has four
// parts and gives "a/b/c", while "/a/b" has three and stays as it is.
QString CurrentDocumentViewNotifier::relativiseChatSessionsPath(const QString &path)
{
    if (path.startsWith(kChatSessions))
        return path.mid(kChatSessions.size());
    const QStringList parts = path.split(u'/');
    if (parts.size() > 3)
        return parts.mid(parts.size() - 3).join(u'/');
    return path;
}

QCoro::Task<void> CurrentDocumentViewNotifier::open(QString path, QString title)
{
    // Must run while m_state, m_owner and m_dirty still describe the previous document; the lines
    // below overwrite all three.
    flushPending();
    const QString documentPath = relativiseChatSessionsPath(path);
    const QString key = halvo_pluggable_ui::sanitiseDocumentPath(documentPath);
    m_state = CurrentDocumentView{path, documentPath, key, title, DocumentViewState::empty(documentPath)};
    m_owner = currentUserId();
    m_dirty = false;
    m_readFailed = false;
    m_changesWhileLoading.clear();
    return readStored();
}

QCoro::Task<void> CurrentDocumentViewNotifier::readAgain()
{
    // A load already running is left alone, because starting another would make its ticket stale
    // and throw its answer away.
    if (!m_state || m_loading)
        co_return;
    co_await readStored();
}

QCoro::Task<void> CurrentDocumentViewNotifier::readStored()
{
    // Taking a new ticket makes that of an earlier load stale. Key, path and owner are copied to
    // locals because m_state and m_owner may be replaced or cleared during the wait.
    const halvo_pluggable_ui::LoadTicket ticket = m_opens.start(this);
    const QString key = m_state->sanitisedKey;
    const QString documentPath = m_state->documentPath;
    // Without a client or an owner there is no load: the view keeps the state it has, and
    // `changed` still announces the opened document.
    m_loading = allows(m_owner);
    emit changed();
    if (!m_loading)
        co_return;

    const auto *fleet = client();
    const QString owner = m_owner;
    std::optional<Json> stored;
    std::optional<halvo_log::CaughtError> failure;
    try {
        stored = co_await fleet->getDocumentView(key, owner);
    } catch (const std::exception &error) {
        // The service's own word that none is stored is a read: the view
        // starts empty. Anything else is no read.
        if (!readFoundNothingStored())
            failure = halvo_log::CaughtError::fromException(error);
    }
    // Closed, or another document opened meanwhile: the load is not wanted.
    if (!ticket)
        co_return;

    // Reset only after the ticket check, since a stale load would otherwise clear the flag that
    // now belongs to a newer one.
    m_loading = false;
    // With neither a stored value nor a failure, nothing is stored yet. The view state in memory
    // then stands, and it already contains the changes made during the wait.
    if (stored) {
        try {
            DocumentViewState loaded = DocumentViewState::fromJson(*stored, m_clock).copyWith(documentPath);
            // Replays the edits in the order they were made. If the stored state has comment A and
            // the user added B while it loaded, the result holds both; saving the state shown
            // meanwhile would have lost A.
            for (const auto &change : std::as_const(m_changesWhileLoading))
                loaded = change(loaded);
            if (!failure)
                m_state->viewState = std::move(loaded);
        } catch (const std::exception &error) {
            // A stored value that cannot be parsed counts as a failed read as well, so it is not
            // overwritten by the state in memory.
            failure = halvo_log::CaughtError::fromException(error);
        }
    }
    if (failure) {
        // Not read: the changes stay here, applied again on the next read.
        m_readFailed = true;
        Json extra = Json::object();
        extra["sanitised"] = toStdString(key);
        extra["rel"] = toStdString(documentPath);
        extra["error"] = toStdString(failure->text);
        halvo_log::ErrorReporter::warn(QStringLiteral("kavra_app.doc_view_load"), QStringLiteral("load_failed"),
                                       QStringLiteral("Loading document-view state failed: ") + failure->text, extra);
        emit changed();
        co_return;
    }
    m_readFailed = false;
    m_changesWhileLoading.clear();
    emit changed();
    // Edits made during the load set m_dirty, but flushSave turns them away while m_loading is
    // set, so their save is scheduled here.
    if (m_dirty)
        m_saveTimer.start();
}

void CurrentDocumentViewNotifier::close()
{
    // Runs before the reset below, because the save needs the document's key, its view state and
    // the owner.
    flushPending();
    m_opens.cancel();
    m_loading = false;
    // flushSave leaves m_dirty set when the read has failed, so the flag still tells here that
    // edits are being given up.
    if (m_readFailed && m_dirty)
        halvo_log::ErrorReporter::warn(QStringLiteral("kavra_app.doc_view_save"), QStringLiteral("not_saved"),
                                       QStringLiteral("Changes to a document view whose stored state could not be "
                                                      "read were not saved over it"));
    m_readFailed = false;
    m_changesWhileLoading.clear();
    if (!m_state)
        return;
    m_state.reset();
    m_owner.clear();
    emit changed();
}

// The common path of all edits. Callers check m_state first, as it is dereferenced here. `change`
// may run a second time on the loaded state, so it has to carry its own values and depend only on
// the state passed in.
void CurrentDocumentViewNotifier::apply(const Change &change)
{
    m_state->viewState = change(m_state->viewState);
    if (m_loading || m_readFailed)
        m_changesWhileLoading.append(change);
    m_dirty = true;
    emit changed();
    // After a failed read the change reads the stored state again first.
    if (m_readFailed && !m_loading) {
        // No timer is started on this path: the change is already recorded, and readStored starts
        // the timer once it has replayed it on a successful read.
        halvo_log::runDetached(readStored());
        return;
    }
    // Starting a running timer restarts it, so edits at 0 ms and 200 ms lead to one save at about
    // 450 ms.
    m_saveTimer.start();
}

void CurrentDocumentViewNotifier::toggleSelection(const QString &anchor, const QString &textExcerpt)
{
    if (!m_state)
        return;
    // Kept as what the user asked for, so that it holds on the loaded state too.
    const bool select = !m_state->viewState.selectedAnchors().contains(anchor);
    apply([anchor, textExcerpt, select](const DocumentViewState &state) {
        QList<SelectedSection> sections = state.selectedSections;
        const bool present = state.selectedAnchors().contains(anchor);
        // Checked against the state being edited: if the section was picked during the load and
        // the stored state has it already, the replay neither adds it twice nor unselects it.
        if (select && !present)
            sections.append(SelectedSection{anchor, textExcerpt});
        else if (!select)
            sections.removeIf([&](const SelectedSection &s) { return s.anchor == anchor; });
        return state.copyWith(std::nullopt, std::move(sections));
    });
}

// Makes ids unique within the open view state when several comments fall into the same
// millisecond: at clock value 5000 the first is "c_5000", the next "c_5000_2", then "c_5000_3".
// Needs an open document.
QString CurrentDocumentViewNotifier::newCommentId() const
{
    const QString base = QStringLiteral("c_") + QString::number(m_clock.nowMsecsSinceEpoch());
    QSet<QString> taken;
    for (const auto &entry : m_state->viewState.comments) {
        for (const auto &comment : entry.comments)
            taken.insert(comment.id);
    }
    QString id = base;
    for (int suffix = 2; taken.contains(id); ++suffix)
        id = base + u'_' + QString::number(suffix);
    return id;
}

DocComment CurrentDocumentViewNotifier::addComment(const QString &anchor, const QString &text)
{
    if (!m_state)
        throw DocumentViewStateError("No document open");
    const QDateTime now = m_clock.now().toUTC();
    // Id and times are fixed before the edit is built, so a replay inserts the very comment that
    // the caller was given.
    const DocComment comment{newCommentId(), text, now, now};
    apply([anchor, comment](const DocumentViewState &state) {
        return state.copyWith(std::nullopt, std::nullopt,
                              withComments(state.comments, anchor, [&](QList<DocComment> &list) {
                                  list.append(comment);
                              }));
    });
    return comment;
}

DocComment CurrentDocumentViewNotifier::updateComment(const QString &anchor, const QString &id, const QString &text)
{
    if (!m_state)
        throw DocumentViewStateError("No document open");
    const DocComment *existing = nullptr;
    if (const QList<DocComment> *list = m_state->viewState.commentsFor(anchor)) {
        for (const auto &comment : *list) {
            if (comment.id == id) {
                existing = &comment;
                break;
            }
        }
    }
    if (!existing)
        throw DocumentViewStateError(("Comment " + id + " not in " + anchor).toStdString());
    // Copies what it needs from `existing` before apply replaces the view state that the pointer
    // refers into. The creation time is kept and only the second time moves on.
    const DocComment updated{id, text, existing->createdAt, m_clock.now().toUTC()};
    apply([anchor, updated](const DocumentViewState &state) {
        return state.copyWith(std::nullopt, std::nullopt,
                              withComments(state.comments, anchor, [&](QList<DocComment> &comments) {
                                  for (auto &comment : comments) {
                                      if (comment.id == updated.id)
                                          comment = updated;
                                  }
                              }));
    });
    return updated;
}

void CurrentDocumentViewNotifier::deleteComment(const QString &anchor, const QString &id)
{
    if (!m_state)
        return;
    // The id is not looked up first: deleting an unknown one leaves the comments as they are but
    // still emits `changed` and schedules a save.
    apply([anchor, id](const DocumentViewState &state) {
        return state.copyWith(std::nullopt, std::nullopt,
                              withComments(state.comments, anchor, [&](QList<DocComment> &comments) {
                                  comments.removeIf([&](const DocComment &c) { return c.id == id; });
                              }));
    });
}

void CurrentDocumentViewNotifier::flushSave()
{
    // While the stored state loads, the load's end schedules the save; one
    // that could not be read is not saved over.
    if (!m_state || m_loading || m_readFailed || !m_dirty)
        return;
    // Cleared as the state is handed over, so that an edit made while the request runs sets it
    // again and gets a save of its own.
    m_dirty = false;
    if (!allows(m_owner))
        return;
    const QString &key = m_state->sanitisedKey;
    Json state = m_state->viewState.toJson();
    // A save still waiting for the same document takes the newer state.
    for (auto &job : m_queue) {
        // The job in flight has already left the queue and is not altered. With one save on its
        // way, two further flushes of the same document leave one waiting job, holding the later
        // state.
        if (job.key == key && job.userId == m_owner) {
            job.state = std::move(state);
            return;
        }
    }
    m_queue.append(SaveJob{key, m_owner, std::move(state)});
    startSaving();
}

void CurrentDocumentViewNotifier::flushPending()
{
    m_saveTimer.stop();
    flushSave();
}

void CurrentDocumentViewNotifier::startSaving()
{
    // An active sendSaves picks up new jobs in its own loop; a second one beside it would put two
    // requests in flight.
    if (!m_saving && !m_queue.isEmpty())
        sendSaves();
}

QCoro::Task<void> CurrentDocumentViewNotifier::sendSaves()
{
    m_saving = true;
    QPointer self(this);
    while (!m_queue.isEmpty()) {
        // Taken out before the wait, because flushSave may change the queue meanwhile. A failed
        // save is logged and not put back, and the loop goes on with the next job.
        const SaveJob job = m_queue.takeFirst();
        try {
            co_await client()->putDocumentView(job.key, job.state, job.userId);
        } catch (const std::exception &error) {
            warnSaveFailed(job.key, halvo_log::CaughtError::fromException(error));
        }
        // After destruction no member may be touched, and the destructor has already sent the
        // remaining jobs.
        if (!self)
            co_return;
    }
    m_saving = false;
}

} // namespace halvo_ai_kavra_app
