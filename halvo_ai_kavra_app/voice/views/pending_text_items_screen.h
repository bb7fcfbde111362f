#pragma once

#include "halvo_ai_kavra_app/voice/views/voice_page_style.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>


namespace halvo_pluggable_ui {
class ProviderContainer;
}

namespace halvo_ai_kavra_app {

// The typed chat messages whose sending failed: each can be sent again to
// the target of its chat session, edited or discarded. While a resend runs
// every card's buttons are off, and a card's while its text is on its way by
// any path (the queue's mark). Reads the offline text queue and the thread
// pipeline from `providers`, which outlives it.
class PendingTextItemsScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit PendingTextItemsScreen(halvo_pluggable_ui::ProviderContainer &providers, QWidget *parent = nullptr);
    ~PendingTextItemsScreen() override;

    bool isBusy() const { return m_busy; }

    QCoro::Task<void> resend(QString id);
    // Opens "Nachricht bearbeiten" and stores a changed, non-blank text.
    QCoro::Task<void> edit(QString id);
    void discard(const QString &id);

private:
    void rebuild();
    void setBusy(bool busy);
    void note(const QString &text);

    halvo_pluggable_ui::ProviderContainer &m_providers;
    bool m_busy = false;
    ListPage m_page;
};

} // namespace halvo_ai_kavra_app
