#pragma once

#include "halvo_ai_kavra_app/agents/views/agent_widgets.h"
#include "halvo_ai_kavra_app/coordinator/state/send_again.h"
#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace platform {
class Clipboard;
class FileDialogs;
} // namespace platform

namespace halvo_pluggable_ui {
class ChatImageLoader;
}

namespace halvo_ai_kavra_app {

class ChatHistoryService;
class KavraApiService;

// What the activity feed uses: the coordinator client, the image loader of
// the fleet (credentials only to the fleet's own address), the file dialogs
// of the media preview, the clipboard of the error dialog and the chat
// history that a hand-off is written to.
struct LastInteractionsServices
{
    const KavraApiService *api = nullptr;
    QPointer<halvo_pluggable_ui::ChatImageLoader> images;
    std::shared_ptr<platform::FileDialogs> fileDialogs;
    std::shared_ptr<platform::Clipboard> clipboard;
    // The process-wide chat history when not given.
    ChatHistoryService *history = nullptr;
    // The zone the times are shown in.
    QTimeZone zone;
};

// "Last Interactions": the operator's recent submissions as the coordinator
// logged them, filtered by source, each opening a detail sheet from which
// the concierge can be asked to take care of it. Loads at once, every 5
// seconds while shown (a tick is skipped while the previous load runs) and
// on request; the load started last wins.
class LastInteractionsScreen final : public CoordinatorListScreen
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{5000};

    LastInteractionsScreen(LastInteractionsServices services, HeaderActions headerActions, QWidget *parent = nullptr,
                           std::chrono::milliseconds interval = kRefreshInterval);
    ~LastInteractionsScreen() override;

    const std::optional<QList<halvo_base::Json>> &entries() const { return m_entries; }
    const std::optional<QString> &error() const { return m_error; }
    bool isLoaded() const { return m_loaded; }
    const QSet<QString> &hiddenSources() const { return m_hidden; }

    // Opens the detail sheet of an entry (as a tap on its row does).
    QWidget *openDetail(const halvo_base::Json &entry);

protected:
    QCoro::Task<void> load(const halvo_pluggable_ui::LoadTicket &load) override;
    std::optional<QString> refreshFailure() const override { return m_entries ? m_error : std::optional<QString>(); }
    QWidget *buildBody(QWidget *parent) override;

private:
    void setHidden(QSet<QString> hidden);
    QWidget *filterBar(QWidget *parent);
    QWidget *row(const halvo_base::Json &entry, QWidget *parent);

    LastInteractionsServices m_services;
    std::optional<QList<halvo_base::Json>> m_entries;
    std::optional<QString> m_error;
    bool m_loaded = false;
    QSet<QString> m_hidden;
};

// The hand-offs to the concierge on their way, and when one went out without
// an answer telling whether it arrived, by their text: the entry's sheet
// opened again (a new sheet) sees both. UI thread only.
class ConciergeHandoffs final : public QObject
{
    Q_OBJECT
public:
    static ConciergeHandoffs &instance();

    bool isUnderway(const QString &text) const { return m_marks.contains(text); }
    // Held while it is sent or looked up; an empty claim when it is already.
    SendingMarks::Claim markUnderway(const QString &text) { return m_marks.claim(text); }
    // Invalid while no send of it may have arrived.
    QDateTime mayHaveArrivedSince(const QString &text) const { return m_mayHaveArrived.value(text); }
    // Keeps the earliest time.
    void noteMayHaveArrived(const QString &text, const QDateTime &since);

signals:
    void changed();

private:
    ConciergeHandoffs();

    SendingMarks m_marks;
    QHash<QString, QDateTime> m_mayHaveArrived;
};

// The detail sheet of one entry, with the hand-off to the concierge.
class InteractionDetailSheet final : public QWidget
{
    Q_OBJECT
public:
    InteractionDetailSheet(halvo_base::Json entry, QStringList attachments, LastInteractionsServices services,
                           QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    QPushButton *handoffButton() const { return m_handoff; }
    // Submits the hand-off text to the concierge. After a try that may have
    // arrived, the next one looks first (sendAgainOnce) and sends nothing
    // when the coordinator lists it.
    QCoro::Task<void> dispatchToConcierge();

signals:
    void closeRequested();

private:
    void setBusy(bool busy);

    halvo_base::Json m_entry;
    QStringList m_attachments;
    LastInteractionsServices m_services;
    bool m_busy = false;
    QPushButton *m_handoff = nullptr;
};

} // namespace halvo_ai_kavra_app
