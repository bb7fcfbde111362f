#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/views/chat/chat_panel.h"

#include <QApplication>
#include <benchmark/benchmark.h>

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

// Every page the chat asks for is `page` as it stands then.
void serve(ChatNotifier &chat, const QList<ChatMessage> &page)
{
    ChatHooks hooks;
    hooks.historyPageLoader = [&page](QString, int, std::optional<QString>) -> QCoro::Task<ChatHistoryPage> {
        co_return ChatHistoryPage{page, false};
    };
    chat.setHooks(hooks);
}

// One round of a poll that changed one bubble, on a panel that shows 500
// messages: the merge in the chat and the panel's update that follows.
void BM_PanelRoundWithOneChangedBubble(benchmark::State &state)
{
    const int count = int(state.range(0));
    halvo_base::ManualClock clock(start.addSecs(count));
    UIContextNotifier uiContext;
    ChatNotifier chat(&uiContext, clock);
    QList<ChatMessage> page = session(count, clock);
    serve(chat, page);
    ChatPanelOptions options;
    options.clock = &clock;
    ChatPanel panel(chat, options);
    panel.resize(480, 800);
    chat.switchSession(QStringLiteral("bench"));
    if (chat.state().messages.size() != count)
        state.SkipWithError("the session did not load");

    const int changed = count / 2 + 1; // an agent message
    int round = 0;
    for (auto _ : state) {
        page[changed] = page[changed].copyWith(QStringLiteral("Fortschritt %1").arg(++round));
        chat.reloadIfActive(QStringLiteral("bench"));
        benchmark::DoNotOptimize(panel.listRows().size());
    }
    QCoreApplication::processEvents(); // bubbles put aside for deletion
}
BENCHMARK(BM_PanelRoundWithOneChangedBubble)->Arg(500)->Unit(benchmark::kMicrosecond);

// For comparison: the same panel drawing the whole session afresh, as it
// does when a session is opened.
void BM_PanelFirstFill(benchmark::State &state)
{
    const int count = int(state.range(0));
    halvo_base::ManualClock clock(start.addSecs(count));
    const QList<ChatMessage> page = session(count, clock);
    UIContextNotifier uiContext;
    ChatNotifier chat(&uiContext, clock);
    serve(chat, page);
    ChatPanelOptions options;
    options.clock = &clock;
    int round = 0;
    for (auto _ : state) {
        ChatPanel panel(chat, options);
        chat.switchSession(QStringLiteral("bench-%1").arg(++round));
        benchmark::DoNotOptimize(panel.listRows().size());
        state.PauseTiming();
        chat.switchSession(QStringLiteral("empty-%1").arg(round));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PanelFirstFill)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
