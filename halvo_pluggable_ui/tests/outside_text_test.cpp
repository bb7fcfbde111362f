// Text written by agents and servers must never be read as markup: Qt's rich
// text loads the files that <img src> names, and a device or a FIFO there
// blocks the UI thread for good.
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/views/chat/chat_action_bubble.h"
#include "halvo_pluggable_ui/views/chat/chat_attachment_views.h"
#include "halvo_pluggable_ui/views/chat/chat_message_bubble.h"
#include "halvo_pluggable_ui/views/chat/chat_rfv_bubble.h"
#include "halvo_pluggable_ui/views/chat/question_fields.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace halvo_pluggable_ui;
using halvo_base::Json;

namespace {

// A FIFO that nobody writes: opening it for reading blocks until a writer
// comes. If the UI thread is still inside such an open after `patience`, the
// guard plays the writer (so the test ends instead of hanging) and records
// that the window froze.
class FifoGuard
{
public:
    explicit FifoGuard(std::chrono::milliseconds patience)
    {
        m_path = m_dir.filePath(u"stall"_qs).toLocal8Bit();
        ::mkfifo(m_path.constData(), 0600);
        m_thread = std::thread([this, patience] {
            const auto deadline = std::chrono::steady_clock::now() + patience;
            while (!m_done) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        m_froze = true;
                        ::close(fd);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~FifoGuard() { finish(); }

    QString path() const { return QString::fromLocal8Bit(m_path); }
    bool froze()
    {
        finish();
        return m_froze;
    }

private:
    void finish()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    QTemporaryDir m_dir;
    QByteArray m_path;
    std::atomic_bool m_done{false};
    std::atomic_bool m_froze{false};
    std::thread m_thread;
};

ChatMessage outsideMessage(ChatBubbleKind kind, const QString &content, Json metadata)
{
    ChatMessage m;
    m.id = u"m1"_qs;
    m.content = content;
    m.timestamp = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime);
    m.kind = kind;
    m.metadata = std::move(metadata);
    return m;
}

} // namespace

TEST(OutsideText, LabelsShowMarkupLiterallyAndLoadNothing)
{
    FifoGuard guard(std::chrono::milliseconds(3000));
    const QString evil = u"Deployed <img src=\""_qs + guard.path() + u"\"> <b>now</b>"_qs;
    const std::string evilText = evil.toStdString();

    halvo_base::ManualClock clock{QDateTime(QDate(2024, 5, 1), QTime(10, 1), Qt::LocalTime)};
    UIContextNotifier uiContext;
    ChatNotifier notifier(&uiContext, clock);

    QWidget root;
    auto *column = new QVBoxLayout(&root);
    // The action's state label.
    column->addWidget(new ChatActionBubble(
        outsideMessage(ChatBubbleKind::action, {}, Json{{"state", "done"}, {"success_label", evilText}}), &notifier));
    // An option label and a form field caption.
    column->addWidget(new FieldOptionTile(FieldOption{u"a"_qs, evil, std::nullopt}, false, false, false, false, {}));
    column->addWidget(new ChatRfvBubble(
        outsideMessage(ChatBubbleKind::rfv, u"Q"_qs,
                Json{{"fields", Json::array({Json{{"key", "k"}, {"label", evilText}, {"type", "text"}}})}}),
        &notifier));
    // Attachment names, in the chip and the thumbnail, and the failure tooltip.
    ChatAttachment attachment;
    attachment.id = u"f"_qs;
    attachment.name = evil;
    attachment.error = evil;
    column->addWidget(new BubbleFileChip(attachment, {}));
    auto *thumbnail = new ChatAttachmentThumbnail(attachment, 72, {}, {});
    column->addWidget(thumbnail);
    // The sender and model caption.
    column->addWidget(new ChatMessageBubble(
        outsideMessage(ChatBubbleKind::message, u"hi"_qs, Json{{"sender", evilText}, {"model", evilText}}),
        {.notifier = &notifier, .clock = &clock}));

    root.resize(480, 900);
    root.show();
    (void)root.grab();
    QCoreApplication::processEvents();
    EXPECT_FALSE(guard.froze()) << "a label loaded the image its text names";

    int shown = 0;
    for (const QLabel *label : root.findChildren<QLabel *>()) {
        if (label->text().contains(u"<img"_qs)) {
            ++shown;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
    EXPECT_GE(shown, 5);
    for (const QWidget *widget : root.findChildren<QWidget *>())
        EXPECT_FALSE(widget->toolTip().contains(u"<img"_qs)) << widget->objectName().toStdString();
}

TEST(OutsideText, PlainToolTipsShowTheirTextLiterally)
{
    QLabel label;
    setPlainToolTip(&label, u"<b>x</b> & y\nz"_qs);
    EXPECT_TRUE(Qt::mightBeRichText(label.toolTip()));
    QTextDocument shown;
    shown.setHtml(label.toolTip());
    EXPECT_EQ(shown.toPlainText().simplified(), u"<b>x</b> & y z"_qs);
    setPlainToolTip(&label, {});
    EXPECT_TRUE(label.toolTip().isEmpty());
}
