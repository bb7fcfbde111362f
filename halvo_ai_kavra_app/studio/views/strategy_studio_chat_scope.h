#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace halvo_pluggable_ui {
class ChatNotifier;
}

namespace halvo_ai_kavra_app::studio {

// Binds the chat panel to a studio conversation while a page is shown: on
// the event-loop turn after the page was made it records the conversation
// that was current and switches to `key` (when it differs); when the page
// goes it switches back to the recorded one on the next turn. A page that
// goes before its first turn leaves the chat alone. Owned by the page.
class StrategyStudioChatScope final : public QObject
{
    Q_OBJECT
public:
    StrategyStudioChatScope(QString key, std::shared_ptr<halvo_pluggable_ui::ChatNotifier> chat, QWidget *page);
    ~StrategyStudioChatScope() override;

    const QString &key() const { return m_key; }
    // The conversation current when the scope took over; none before that.
    const std::optional<QString> &previousKey() const { return m_previous; }

private:
    void takeOver();

    QString m_key;
    std::shared_ptr<halvo_pluggable_ui::ChatNotifier> m_chat;
    std::optional<QString> m_previous;
};

} // namespace halvo_ai_kavra_app::studio
