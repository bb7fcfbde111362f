#include "halvo_ai_kavra_app/settings/views/bubble_gallery_screen.h"

#include "halvo_ai_kavra_app/settings/views/settings_widgets.h"
#include "halvo_pluggable_ui/views/chat/chat_message_bubble.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_pluggable_ui::ChatMessage;

namespace {

// A clock stopped at one moment, for the factories that stamp "now".
class GalleryClock final : public halvo_base::Clock
{
public:
    explicit GalleryClock(QDateTime now)
        : m_now(std::move(now))
    {
    }
    QDateTime now() const override { return m_now; }

private:
    QDateTime m_now;
};

ChatMessage galleryMessage(const QString &id, const QString &content, bool isUser, const QDateTime &time)
{
    ChatMessage message;
    message.id = id;
    message.content = content;
    message.isUser = isUser;
    message.timestamp = time;
    message.status = halvo_pluggable_ui::MessageStatus::sent;
    message.kind = halvo_pluggable_ui::ChatBubbleKind::message;
    return message;
}

} // namespace

QList<BubbleGalleryItem> bubbleGalleryItems(const QDateTime &now)
{
    const GalleryClock clock(now);
    const Json strategies = Json::array({
        Json{{"code", "a"}, {"label", "Phase 4 abschliessen"}, {"details", "Walker + lifecycle E2E + plugin removal."}},
        Json{{"code", "b"}, {"label", "Worker-side action-emit bauen"}, {"details", "Python SDK + outbox-Erweiterung."}},
        Json{{"code", "c"},
             {"label", "Stabilisierung erst"},
             {"details", "Bug-fixes + sweep der pre-existing snackbars."}},
    });
    const Json tabs = Json::array({Json{{"code", "chat"}, {"label", "Chat"}},
                                   Json{{"code", "preview"}, {"label", "Preview"}},
                                   Json{{"code", "agents"}, {"label", "Agents"}},
                                   Json{{"code", "tmux"}, {"label", "TMUX"}}});
    return {
        {u"message (operator)"_qs,
         galleryMessage(u"m-user-1"_qs, u"Hallo Coordinator — sind alle Tenants synced?"_qs, true, now.addSecs(-180))},
        {u"message (agent)"_qs,
         galleryMessage(u"m-agent-1"_qs, u"Ja, 6 von 6 Tenants haben heute Morgen erfolgreich synced."_qs, false,
                        now.addSecs(-180))},
        {u"working (Q-F1) — Donut + elapsed"_qs, ChatMessage::working(now.addSecs(-42))},
        {u"rfv (Q-A1) — radio, no submit yet"_qs,
         ChatMessage::rfv(u"m-rfv-1"_qs, strategies, u"Welche Strategie für die nächsten 2 Wochen?"_qs, false,
                          std::nullopt, clock)},
        {u"rfv (Q-A1) — multi, submitted"_qs,
         ChatMessage::rfv(u"m-rfv-2"_qs, tabs, u"Welche Tabs nutzt du am häufigsten?"_qs, true,
                          Json::array({"chat", "tmux"}), clock)},
        {u"action (Q-B1+B2) — pending"_qs,
         ChatMessage::action(u"grant_vault"_qs, u"m-act-1"_qs, u"CLOUDFLARE_API_TOKEN freigeben"_qs, u"pending"_qs,
                             std::nullopt, std::nullopt, clock)},
        {u"action — in-progress"_qs,
         ChatMessage::action(u"deploy_worker"_qs, u"m-act-2"_qs, u"halvo-ai-kavra Worker deployen"_qs,
                             u"in-progress"_qs, std::nullopt, std::nullopt, clock)},
        {u"action — success"_qs,
         ChatMessage::action(u"deploy_worker"_qs, u"m-act-3"_qs, u"halvo-ai-kavra Worker deployen"_qs, u"success"_qs,
                             u"Worker deployed (commit 42027b9)"_qs, std::nullopt, clock)},
        {u"action — failed (retry)"_qs,
         ChatMessage::action(u"register_device"_qs, u"m-act-4"_qs, u"UDID 00008110-... registrieren"_qs,
                             u"failed"_qs, std::nullopt, u"retry: UDID-Registrierung"_qs, clock)},
    };
}

BubbleGalleryScreen::BubbleGalleryScreen(const halvo_base::Clock &clock, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"bubbleGalleryScreen"_qs);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout *column = addSettingsScrollColumn(this, 12);
    QWidget *body = column->parentWidget();
    halvo_pluggable_ui::ChatBubbleServices services;
    services.clock = &clock;
    const QList<BubbleGalleryItem> items = bubbleGalleryItems(clock.now());
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0) {
            auto *divider = new QFrame(body);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(u"color: %1;"_qs.arg(halvo_pluggable_ui::shellScheme().outlineVariant.name()));
            column->addWidget(divider);
        }
        QLabel *caption = settingsNote(items[i].caption, body, halvo_pluggable_ui::shellScheme().onSurfaceVariant);
        caption->setObjectName(u"galleryCaption"_qs);
        column->addWidget(caption);
        auto *bubble = new halvo_pluggable_ui::ChatMessageBubble(items[i].message, services, body);
        bubble->setObjectName(u"galleryBubble:"_qs + items[i].message.id);
        column->addWidget(bubble);
    }
    column->addStretch(1);
    // The bubbles that show work under way are samples of it, not a load.
    for (auto *ring : body->findChildren<halvo_pluggable_ui::ProgressRing *>())
        halvo_pluggable_ui::markAsLiveStatus(ring);
}

} // namespace halvo_ai_kavra_app
