#pragma once

#include "halvo_ai_kavra_app/preferences/services/user_pref_access.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_base/time/clock.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/documents/document_view_state.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace halvo_ai_kavra_app {

// A change asked for in a state that does not allow it: no document open, a
// comment that is not there.
class DocumentViewStateError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// The document open in the screen agent's documents tab, with the user's
// view of it.
struct CurrentDocumentView
{
    QString path;         // as the caller passed it
    QString documentPath; // relative to the chat-session folders
    QString sanitisedKey; // names the stored view state
    QString title;
    halvo_pluggable_ui::DocumentViewState viewState;

    bool operator==(const CurrentDocumentView &) const = default;
};

// Holds the one open document and keeps the user's view state of it (picked
// sections, comments per section) in their preference store on the fleet:
// loaded on open, saved 250 ms after the last change. At most one save is
// in flight; changes made meanwhile go out in one further save.
//
// A document's changes are saved under its own key for the user who opened
// it, also when another document is opened or the document is closed before
// the delay has passed. Nothing is saved before the stored state has been
// loaded: changes made while it loads are applied again on top of it. A
// stored state that could not be read is not the user's: nothing is saved
// over it (`readFailed`), and the next change reads it again first.
class CurrentDocumentViewNotifier : public QObject, protected UserPrefAccess
{
    Q_OBJECT

public:
    static constexpr int kSaveDelayMs = 250;

    explicit CurrentDocumentViewNotifier(const halvo_base::Clock &clock = halvo_base::SystemClock::instance(),
                                         QObject *parent = nullptr);
    // Changes not saved yet are still sent, without waiting for the answer.
    ~CurrentDocumentViewNotifier() override;

    // Nothing when no document is open.
    const std::optional<CurrentDocumentView> &state() const { return m_state; }

    // Given the fleet client and the getter of the signed-in user's id.
    using UserPrefAccess::configure;
    // Start-up calls this when the signed-in user changes or signs out: the
    // open document's changes are saved for the user who made them, and the
    // document is closed.
    void onUserChanged() { close(); }

    // Shows the document at once with an empty view state, then loads the
    // stored one. Completes when it is loaded or the load failed (logged).
    QCoro::Task<void> open(QString path, QString title);
    void close();

    // Selects the section when it is not selected, otherwise unselects it.
    // Ignored while no document is open.
    void toggleSelection(const QString &anchor, const QString &textExcerpt);
    // Throw DocumentViewStateError when no document is open (and, for an
    // update, when the anchor has no comment with the id).
    halvo_pluggable_ui::DocComment addComment(const QString &anchor, const QString &text);
    halvo_pluggable_ui::DocComment updateComment(const QString &anchor, const QString &id, const QString &text);
    // Removes the comment; an anchor without comments goes. Ignored while no
    // document is open.
    void deleteComment(const QString &anchor, const QString &id);

    // A path under the chat-session folders loses that prefix; any other path
    // with more than three parts keeps its last three.
    static QString relativiseChatSessionsPath(const QString &path);

    bool isLoading() const { return m_loading; }
    // The open document's stored view state could not be read: its changes
    // are kept here and saved only once a read has answered.
    bool readFailed() const { return m_readFailed; }
    // Reads the stored state of the open document again; the changes made
    // meanwhile are applied on top of it and saved.
    QCoro::Task<void> readAgain();
    bool isSavePending() const { return m_saveTimer.isActive(); }
    // A save is on its way, or waits behind the one that is.
    bool isSaving() const { return m_saving; }

signals:
    void changed();

private:
    using Change = std::function<halvo_pluggable_ui::DocumentViewState(const halvo_pluggable_ui::DocumentViewState &)>;

    struct SaveJob
    {
        QString key;
        QString userId;
        halvo_base::Json state;
    };

    void apply(const Change &change);
    QCoro::Task<void> readStored();
    void flushSave();
    // Hands the open document's unsaved changes to the save queue at once.
    void flushPending();
    void startSaving();
    QCoro::Task<void> sendSaves();
    QString newCommentId() const;

    const halvo_base::Clock &m_clock;
    std::optional<CurrentDocumentView> m_state;
    QString m_owner; // the user the open document's view state belongs to
    halvo_pluggable_ui::LatestLoad m_opens;
    bool m_loading = false;
    bool m_readFailed = false;
    QList<Change> m_changesWhileLoading; // also those after a failed read
    bool m_dirty = false; // changes not handed to a save yet
    QTimer m_saveTimer;
    QList<SaveJob> m_queue; // waiting behind the save in flight
    bool m_saving = false;
};

// One CurrentDocumentViewNotifier per provider scope; nothing open, no client.
extern const halvo_pluggable_ui::Provider<CurrentDocumentViewNotifier> currentDocumentViewProvider;

} // namespace halvo_ai_kavra_app
