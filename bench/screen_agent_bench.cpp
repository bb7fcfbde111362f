// The screen agent's two heavy moments.
// 1. The chat tab's rebuild (reference list, filter, partition) over 5,000
//    messages against one bare pass that filters the same list; the ratio
//    "rebuild_to_pass" should stay below 3.
// 2. A 20 MB PDF: downloaded from a loopback coordinator, written to the
//    private temporary folder and its first page rendered, against a bare
//    QPdfDocument load and render of the same file; the ratio should stay
//    below 1.5.
#include "halvo_ai_kavra_app/agents/models/chat_tab_model.h"
#include "halvo_ai_kavra_app/agents/services/private_temp_files.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"
#include "testing/stand_in/stand_in_agents.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPdfDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

extern "C" QImage halvo_render_pdf_first_page(const QString &filePath, int width);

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
    std::vector<double> rebuild;
    qsizetype shown = 0;
    for (int round = 0; round < 41; ++round) {
        QElapsedTimer timer;
        timer.start();
        shown += barePass(messages, reference);
        pass.push_back(double(timer.nsecsElapsed()));
        timer.restart();
        const auto model = halvo_ai_kavra_app::buildChatTabModel(messages, reference);
        shown += model.partition.regular.size();
        rebuild.push_back(double(timer.nsecsElapsed()));
    }
    const double p = medianOf(pass);
    const double r = medianOf(rebuild);
    std::printf("chat tab over 5000 messages: bare pass %.3f ms, rebuild %.3f ms, rebuild_to_pass %.2f (target < 3)%s\n",
                p / 1e6, r / 1e6, r / p, shown > 0 ? "" : " (nothing shown)");
}

void pdfOpen()
{
    QTemporaryDir temp;
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    // Pictures of noise hardly compress: eighteen pages make about 20 MB.
    const QByteArray pdf = testing::standInPdf(18, 1024);
    const QString path = u"/opt/projects/chat-sessions/s/large.pdf"_qs;
    testing::FakeHttpService coordinator;
    testing::ScriptedReply reply;
    reply.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/pdf")});
    reply.body = pdf;
    coordinator.on(u"GET"_qs, u"/api/talvik/chat-sessions/pdf"_qs, reply);
    halvo_ai_kavra_app::KavraApiServiceSettings settings;
    settings.baseUrl = coordinator.baseUrl().toString();
    halvo_ai_kavra_app::KavraApiService api(settings);
    api.configure(u"operator-key"_qs);

    const QString bareFile = temp.path() + u"/bare.pdf"_qs;
    {
        QFile file(bareFile);
        file.open(QIODevice::WriteOnly);
        file.write(pdf);
    }
    std::vector<double> bare;
    std::vector<double> ours;
    for (int round = 0; round < 9; ++round) {
        QElapsedTimer timer;
        timer.start();
        {
            QPdfDocument document;
            document.load(bareFile);
            const QSizeF points = document.pagePointSize(0);
            const QImage page = document.render(0, QSize(800, qRound(points.height() * 800 / points.width())));
            if (page.isNull())
                std::printf("bare render failed\n");
        }
        bare.push_back(double(timer.nsecsElapsed()));
        timer.restart();
        const QByteArray bytes = testing::runTask(api.downloadChatSessionPdf(path));
        const QString written = testing::runTask(halvo_ai_kavra_app::writePrivateTempFileAsync(u"pdfpreview_large.pdf"_qs, bytes));
        if (halvo_render_pdf_first_page(written, 800).isNull())
            std::printf("render failed\n");
        ours.push_back(double(timer.nsecsElapsed()));
    }
    const double b = medianOf(bare);
    const double o = medianOf(ours);
    std::printf("PDF of %.1f MB: bare load and render %.1f ms, download + private copy + first page %.1f ms, "
                "ratio %.2f (target < 1.5)\n",
                double(pdf.size()) / 1e6, b / 1e6, o / 1e6, o / b);
    qunsetenv("TMPDIR");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    chatTabRebuild();
    pdfOpen();
    return 0;
}
