#include "halvo_pluggable_ui/chat/chat_image_loader.h"
#include "halvo_pluggable_ui/views/chat/chat_attachment_views.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"

#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QBuffer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;

namespace {

QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ChatAttachment attachment(const QString &name, const QString &mime, std::optional<QString> url = std::nullopt)
{
    ChatAttachment a;
    a.id = url.value_or(name);
    a.name = name;
    a.mimeType = mime;
    a.url = url;
    return a;
}

class ChatAttachmentViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testing::ScriptedReply png = testing::ScriptedReply::text(pngBytes());
        png.headers = {{"Content-Type", "image/png"}};
        fleet.on(u"GET"_qs, u"/files/ok.png"_qs, png);
        fleet.on(u"GET"_qs, u"/files/gone.png"_qs, testing::ScriptedReply::text("gone", 404));
        fleet.on(u"GET"_qs, u"/files/junk.png"_qs, testing::ScriptedReply::text("not an image"));
    }

    QString at(const QString &path) const { return fleet.baseUrl().resolved(QUrl(path)).toString(); }

    QNetworkAccessManager nam;
    testing::FakeHttpService fleet;
    ChatImageLoader loader{nam, fleet.baseUrl(), [] { return ImageHeaders{{u"Authorization"_qs, u"Bearer k"_qs}}; }};
};

} // namespace

TEST_F(ChatAttachmentViewsTest, BubbleImagesLoadOrFallBackToInertChips)
{
    QStringList opened;
    ChatBubbleAttachments bubble(
        {attachment(u"ok.png"_qs, u"image/png"_qs, at(u"/files/ok.png"_qs)),
         attachment(u"gone.png"_qs, u"image/png"_qs, at(u"/files/gone.png"_qs)),
         attachment(u"junk.png"_qs, u"image/png"_qs, at(u"/files/junk.png"_qs)),
         attachment(u"leer.png"_qs, u"image/png"_qs),
         attachment(u"bericht.pdf"_qs, u"application/pdf"_qs, at(u"/files/bericht.pdf"_qs)),
         attachment(QString(), u"text/plain"_qs)},
        &loader, [&](const QString &url) { opened.append(url); });
    bubble.show();

    const auto images = bubble.findChildren<InlineBubbleImage *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(images.size(), 4);
    ASSERT_TRUE(testing::waitUntil([&] {
        return std::all_of(images.begin(), images.end(),
                           [](auto *image) { return image->shows() != InlineBubbleImage::Shows::Loading; });
    }));
    EXPECT_EQ(images[0]->shows(), InlineBubbleImage::Shows::Image);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(images[i]->shows(), InlineBubbleImage::Shows::FileChip) << i;
        auto *chip = images[i]->findChild<BubbleFileChip *>();
        ASSERT_NE(chip, nullptr);
        EXPECT_FALSE(chip->isTappable());
        // Only the picture whose fetch failed says so; one that is no
        // picture, or has no address, is the file's chip alone.
        auto *said = images[i]->findChild<QLabel *>(u"bubbleImageFailed"_qs);
        EXPECT_EQ(said != nullptr, i == 1) << i;
        if (said) {
            EXPECT_EQ(said->text(), u"Das Bild konnte nicht geladen werden."_qs);
            EXPECT_TRUE(halvo_pluggable_ui::isFailureDisplay(said));
        }
    }
    EXPECT_EQ(fleet.requestsTo(u"GET"_qs, u"/files/ok.png"_qs)[0].header("Authorization"), "Bearer k");

    const auto chips = bubble.findChildren<BubbleFileChip *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[1]->accessibleName(), u"Anhang");
    QTest::mouseClick(chips[0], Qt::LeftButton);
    QTest::mouseClick(chips[1], Qt::LeftButton); // no URL: nothing to open
    EXPECT_EQ(opened, (QStringList{at(u"/files/bericht.pdf"_qs)}));

    ChatBubbleAttachments withoutCallback({attachment(u"a.pdf"_qs, u"application/pdf"_qs, at(u"/a.pdf"_qs))},
                                          &loader, {});
    EXPECT_FALSE(withoutCallback.findChild<BubbleFileChip *>()->isTappable());
}

TEST_F(ChatAttachmentViewsTest, StagedThumbnailsShowBytesErrorsAndRemoveBadges)
{
    ChatAttachment photo = attachment(u"foto.png"_qs, u"image/png"_qs, at(u"/files/gone.png"_qs));
    photo.bytes = pngBytes();
    ChatAttachment failed = attachment(u"doc.pdf"_qs, u"application/pdf"_qs);
    failed.error = u"upload failed"_qs;

    QStringList removed;
    QStringList tapped;
    ChatAttachmentRow row({photo, failed}, [&](const ChatAttachment &a) { removed.append(a.name); },
                          [&](const ChatAttachment &a) { tapped.append(a.name); }, &loader);
    row.show();
    const auto tiles = row.findChildren<ChatAttachmentThumbnail *>();
    ASSERT_EQ(tiles.size(), 2);
    ASSERT_TRUE(testing::waitUntil([&] { return tiles[0]->showsImage(); }));
    EXPECT_TRUE(fleet.requests().isEmpty()); // the bytes win over the URL
    EXPECT_FALSE(tiles[1]->showsImage());
    EXPECT_NE(tiles[1]->findChild<QLabel *>(u"errorOverlay"_qs), nullptr);
    EXPECT_EQ(tiles[0]->findChild<QLabel *>(u"errorOverlay"_qs), nullptr);

    static_cast<QToolButton *>(tiles[1]->removeBadge())->click();
    QTest::mouseClick(tiles[0], Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(removed, (QStringList{u"doc.pdf"_qs}));
    EXPECT_EQ(tapped, (QStringList{u"foto.png"_qs}));

    ChatAttachmentRow empty({}, {}, {}, &loader);
    EXPECT_EQ(empty.sizeHint().height(), 0);
}

TEST_F(ChatAttachmentViewsTest, FullscreenViewShowsBytesBrokenImagesAndFileMarks)
{
    ChatAttachment withBytes = attachment(u"foto.png"_qs, u"image/png"_qs, at(u"/files/gone.png"_qs));
    withBytes.bytes = pngBytes();
    ChatAttachmentFullscreenView fromBytes(withBytes, &loader);
    ASSERT_TRUE(testing::waitUntil([&] { return fromBytes.shows() != ChatAttachmentFullscreenView::Shows::Loading; }));
    EXPECT_EQ(fromBytes.shows(), ChatAttachmentFullscreenView::Shows::Image);
    EXPECT_TRUE(fleet.requests().isEmpty());

    ChatAttachmentFullscreenView fetched(attachment(u"ok.png"_qs, u"image/png"_qs, at(u"/files/ok.png"_qs)), &loader);
    ASSERT_TRUE(testing::waitUntil([&] { return fetched.shows() != ChatAttachmentFullscreenView::Shows::Loading; }));
    EXPECT_EQ(fetched.shows(), ChatAttachmentFullscreenView::Shows::Image);

    ChatAttachmentFullscreenView nothing(attachment(u"x.png"_qs, u"image/png"_qs), &loader);
    EXPECT_EQ(nothing.shows(), ChatAttachmentFullscreenView::Shows::BrokenImage);

    ChatAttachmentFullscreenView pdf(attachment(u"a.pdf"_qs, u"application/pdf"_qs), &loader);
    EXPECT_EQ(pdf.shows(), ChatAttachmentFullscreenView::Shows::FileMark);
}
