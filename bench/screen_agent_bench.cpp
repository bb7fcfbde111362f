// The screen agent's chat tab: its rebuild (reference list, filter,
// partition) over 5,000 messages against one bare pass that filters the same
// list; the ratio "rebuild_to_pass" should stay below 3. The floor is printed
// beside it: the bare pass that also lists each reference once, most recent
// first, as the tab's chips need. (The documents tab's PDF preview has its
// own benchmark, bench_pdf_preview.)
#include "halvo_ai_kavra_app/agents/models/chat_tab_model.h"

#include <QElapsedTimer>
#include <QHash>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using halvo_pluggable_ui::ChatMessage;

QList<ChatMessage> sessionOf(int count)
{
    QList<ChatMessage> messages;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        ChatMessage message;
        message.id = QString::number(i);
        message.content = u"Nachricht %1 über den Stand des Builds."_qs.arg(i);
        message.isUser = i % 2 == 0;
        message.timestamp = now.addSecs(i - count);
        if (i % 3 == 0)
            message.artifactRef = u"artifact:halvo/part-%1"_qs.arg(i % 20);
        if (i % 500 == 7)
            message.kind = halvo_pluggable_ui::ChatBubbleKind::working;
        messages.append(message);
    }
    return messages;
}

// One pass that keeps the messages of the reference.
qsizetype barePass(const QList<ChatMessage> &messages, const QString &reference)
{
    QList<ChatMessage> kept;
    for (const auto &message : messages) {
        if (message.artifactRef == reference)
            kept.append(message);
    }
    return kept.size();
}

// The bare pass and the rest of what the tab must show: each reference once,
// the most recently used first, through a plain hash of views.
qsizetype floorPass(const QList<ChatMessage> &messages, const QString &reference)
{
    QList<ChatMessage> kept;
    QHash<QStringView, qsizetype> last;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage &message = messages[i];
        if (!message.artifactRef)
            continue;
        last[*message.artifactRef] = i;
        if (*message.artifactRef == reference)
            kept.append(message);
    }
    QList<std::pair<qsizetype, QStringView>> order;
    for (auto it = last.cbegin(); it != last.cend(); ++it)
        order.append({it.value(), it.key()});
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList references;
    for (const auto &entry : order)
        references.append(entry.second.toString());
    return kept.size() + references.size();
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void chatTabRebuild()
{
    const QList<ChatMessage> messages = sessionOf(5000);
    const QString reference = u"artifact:halvo/part-3"_qs;
    std::vector<double> pass;
    std::vector<double> floor;
    std::vector<double> rebuild;
    qsizetype shown = 0;
    for (int round = 0; round < 41; ++round) {
        QElapsedTimer timer;
        timer.start();
        shown += barePass(messages, reference);
        pass.push_back(double(timer.nsecsElapsed()));
        timer.restart();
        shown += floorPass(messages, reference);
        floor.push_back(double(timer.nsecsElapsed()));
        timer.restart();
        const auto model = halvo_ai_kavra_app::buildChatTabModel(messages, reference);
        shown += model.partition.regular.size();
        rebuild.push_back(double(timer.nsecsElapsed()));
    }
    const double p = medianOf(pass);
    const double f = medianOf(floor);
    const double r = medianOf(rebuild);
    std::printf("chat tab over 5000 messages: bare pass %.3f ms, rebuild %.3f ms, rebuild_to_pass %.2f (target < 3)%s\n",
                p / 1e6, r / 1e6, r / p, shown > 0 ? "" : " (nothing shown)");
    std::printf("floor (bare pass and the distinct references) %.3f ms, floor_to_pass %.2f, rebuild_to_floor %.2f\n",
                f / 1e6, f / p, r / f);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    chatTabRebuild();
    return 0;
}
