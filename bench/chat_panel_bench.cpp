#include "bench/first_paint_probe.h"
#include "bench/widgets_bench_main.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/views/chat/chat_panel.h"

#include <QApplication>
#include <QScrollArea>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using halvo_base::Json;
using namespace halvo_pluggable_ui;

namespace {

const QDateTime start(QDate(2024, 5, 1), QTime(8, 0), Qt::LocalTime);

// A session as it looks after a working day: mostly agent answers in
// markdown, every third message the operator's, now and then an answered
// question.
QList<ChatMessage> session(int count, const halvo_base::Clock &clock)
{
    QList<ChatMessage> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("m%1").arg(i);
        if (i % 25 == 7) {
            messages.append(ChatMessage::rfv(id, Json::array({Json{{"code", "a"}, {"label", "Ja"}}}),
                                             QStringLiteral("Weiter mit Schritt %1?").arg(i), false,
                                             Json::array({"a"}), clock));
            continue;
        }
        ChatMessage m;
        m.id = id;
        m.isUser = i % 3 == 0;
        m.timestamp = start.addSecs(i);
        m.content = m.isUser ? QStringLiteral("Bitte prüfe Punkt %1").arg(i)
                             : QStringLiteral("**Schritt %1** erledigt.\n\n- Datei `a%1.txt` geschrieben\n- Tests grün")
                                   .arg(i);
        messages.append(m);
    }
    return messages;
}

// The page the chat asks for, as the history service answers it: the newest
// `limit` messages of the session, or the `limit` before `beforeId`.
ChatHistoryPage pageOf(const QList<ChatMessage> &session, int limit, const std::optional<QString> &beforeId)
{
    qsizetype end = session.size();
    if (beforeId) {
        end = 0;
        for (qsizetype i = 0; i < session.size(); ++i) {
            if (session[i].id == *beforeId) {
                end = i;
                break;
            }
        }
    }
    const qsizetype begin = std::max<qsizetype>(0, end - limit);
    return ChatHistoryPage{session.mid(begin, end - begin), begin > 0};
}

// A panel that holds the whole session (the user has scrolled back through
// every page): every page the chat asks for is the session as it stands then.
void serveWhole(ChatNotifier &chat, const QList<ChatMessage> &session)
{
    ChatHooks hooks;
    hooks.historyPageLoader = [&session](QString, int, std::optional<QString>) -> QCoro::Task<ChatHistoryPage> {
        co_return ChatHistoryPage{session, false};
    };
    chat.setHooks(hooks);
}

// One round of a poll that changed one bubble, on a shown panel of 500
// messages: the merge in the chat, the panel's update, layout and paint.
void BM_PanelRoundWithOneChangedBubble(benchmark::State &state)
{
    const int count = int(state.range(0));
    halvo_base::ManualClock clock(start.addSecs(count));
    UIContextNotifier uiContext;
    ChatNotifier chat(&uiContext, clock);
    QList<ChatMessage> page = session(count, clock);
    serveWhole(chat, page);
    ChatPanelOptions options;
    options.clock = &clock;
    chat.setPanelMode(ChatPanelMode::fullscreen); // the list shown, not only the input row
    ChatPanel panel(chat, options);
    panel.resize(480, 800);
    panel.show();
    chat.switchSession(QStringLiteral("bench"));
    QCoreApplication::processEvents();
    if (chat.state().messages.size() != count)
        state.SkipWithError("the session did not load");

    const int changed = count / 2 + 1; // an agent message
    int round = 0;
    for (auto _ : state) {
        page[changed] = page[changed].copyWith(QStringLiteral("Fortschritt %1").arg(++round));
        chat.reloadIfActive(QStringLiteral("bench"));
        QCoreApplication::processEvents(); // layout and paint
        benchmark::DoNotOptimize(panel.listRows().size());
    }
    QCoreApplication::processEvents(); // bubbles put aside for deletion
}
BENCHMARK(BM_PanelRoundWithOneChangedBubble)->Arg(500)->Unit(benchmark::kMicrosecond);


// Opening a session on a shown panel, up to its first painted frame: a
// session of 20 messages against one of `count`, each served as the program
// asks for it (the newest page of the chat's page size), in the same iterations
// ("open_ratio": the long session's time as a multiple of the short one's;
// goal at 5,000 messages: at most 1.2).
void BM_PanelOpenToFirstPaint(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const int count = int(state.range(0));
    halvo_base::ManualClock clock(start.addSecs(count));
    const QList<ChatMessage> shortPage = session(20, clock);
    const QList<ChatMessage> longPage = session(count, clock);
    const QList<ChatMessage> none;
    UIContextNotifier uiContext;
    ChatNotifier chat(&uiContext, clock);
    const QList<ChatMessage> *serving = &none;
    ChatHooks hooks;
    hooks.historyPageLoader = [&serving](QString, int limit,
                                         std::optional<QString> beforeId) -> QCoro::Task<ChatHistoryPage> {
        co_return pageOf(*serving, limit, beforeId);
    };
    chat.setHooks(hooks);
    ChatPanelOptions options;
    options.clock = &clock;
    chat.setPanelMode(ChatPanelMode::fullscreen); // the list shown, not only the input row
    ChatPanel panel(chat, options);
    panel.resize(480, 800);
    panel.show();
    PaintSeen painted(panel.messageList()->widget()); // the list, which covers the viewport

    int round = 0;
    const auto open = [&](const QList<ChatMessage> &page) {
        serving = &none;
        chat.switchSession(QStringLiteral("empty-%1").arg(++round));
        QCoreApplication::processEvents(); // old bubbles leave
        QCoreApplication::processEvents();
        serving = &page;
        painted.seen = false;
        const auto t0 = Clock::now();
        chat.switchSession(QStringLiteral("open-%1").arg(round));
        while (!painted.seen)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return Clock::now() - t0;
    };
    std::chrono::nanoseconds shortTime{0};
    std::chrono::nanoseconds longTime{0};
    for (auto _ : state) {
        shortTime += open(shortPage);
        longTime += open(longPage);
    }
    const double n = double(state.iterations());
    state.counters["short_ms"] = double(shortTime.count()) / 1e6 / n;
    state.counters["long_ms"] = double(longTime.count()) / 1e6 / n;
    state.counters["open_ratio"] = double(longTime.count()) / double(shortTime.count());
}
BENCHMARK(BM_PanelOpenToFirstPaint)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
