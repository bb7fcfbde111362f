#include "platform/fakes/fake_platform.h"
#include "platform/interfaces/exclusive_audio_recorder.h"
#include "platform/linux/qr_image_decoder.h"
#include "platform/linux/qt_text_to_speech.h"
#include "testing/run_task.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// A QR code of `text` as a camera might see it: grey paper around it, a
// little smaller than the frame.
QImage qrPhoto(const QString &text, ZXing::BarcodeFormat format = ZXing::BarcodeFormat::QRCode)
{
    ZXing::MultiFormatWriter writer(format);
    writer.setEncoding(ZXing::CharacterSet::UTF8);
    writer.setMargin(2);
    const ZXing::BitMatrix bits = writer.encode(text.toStdString(), 300, 300);
    QImage code(bits.width(), bits.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < bits.height(); ++y) {
        for (int x = 0; x < bits.width(); ++x)
            code.setPixel(x, y, bits.get(x, y) ? qRgb(20, 20, 20) : qRgb(235, 235, 235));
    }
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(qRgb(128, 120, 110));
    QPainter painter(&photo);
    painter.drawImage(QPoint(170, 90), code);
    return photo;
}

} // namespace

TEST(QrImageDecoder, ReadsQrCodesOnlyAndKeepsTheTextWhole)
{
    const QString bill = u"SPC\n0200\n1\nCH4431999123000889012\nS\nMüller AG\nBahnhofstrasse\n1\n8001\nZürich\nCH"_qs;
    EXPECT_EQ(decodeQrImage(qrPhoto(bill)), bill);
    // Another kind of code, an empty frame and no image at all give nothing.
    EXPECT_EQ(decodeQrImage(qrPhoto(u"12345678"_qs, ZXing::BarcodeFormat::Code128)), QString());
    QImage blank(320, 240, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(decodeQrImage(blank), QString());
    EXPECT_EQ(decodeQrImage(QImage()), QString());
}

TEST(QtTextToSpeech, MapsTheRateOntoTheEnginesScale)
{
    const std::pair<double, double> cases[] = {{0.5, 0.0}, {0.0, -1.0}, {1.0, 1.0}, {0.75, 0.5}, {2.0, 1.0}, {-1.0, -1.0}};
    for (const auto &[ours, engine] : cases)
        EXPECT_DOUBLE_EQ(QtTextToSpeech::engineRate(ours), engine) << ours;
}

TEST(TextToSpeech, AnUtteranceEndsWhenSpokenStoppedOrReplaced)
{
    FakeTextToSpeech speech;
    auto first = speech.speak(u"Eins."_qs);
    ASSERT_TRUE(speech.speaking());
    // A second utterance ends the first as stopped.
    auto second = speech.speak(u"Zwei."_qs);
    EXPECT_TRUE(testing::runTask(std::move(first)));
    speech.finish(false);
    EXPECT_FALSE(testing::runTask(std::move(second)));
    auto third = speech.speak(u"Drei."_qs);
    speech.stop();
    EXPECT_TRUE(testing::runTask(std::move(third)));
    EXPECT_EQ(speech.state(), TextToSpeech::State::Ready);

    speech.available = false;
    EXPECT_FALSE(testing::runTask(speech.speak(u"Vier."_qs)));
    EXPECT_FALSE(speech.isAvailable());
}

// Each service records through a recorder of its own over the one microphone:
// while one records, another neither starts nor ends that recording.
TEST(ExclusiveAudioRecorder, ARecordingIsNeverCutOrHandedToAnotherService)
{
    QTemporaryDir folder;
    auto microphone = std::make_shared<FakeAudioRecorder>();
    ExclusiveAudioRecorder note(microphone);
    ExclusiveAudioRecorder dictation(microphone);
    const QString notePath = folder.filePath(u"note.m4a"_qs);

    testing::runTask(note.start({}, notePath));
    EXPECT_TRUE(note.holdsMicrophone());
    EXPECT_THROW(testing::runTask(dictation.start({}, folder.filePath(u"chat.m4a"_qs))), MicrophoneBusyError);
    EXPECT_EQ(microphone->starts.size(), 1);
    EXPECT_EQ(microphone->lastPath, notePath);
    // The other service's stop and release leave the note alone.
    EXPECT_EQ(testing::runTask(dictation.stop()), std::nullopt);
    dictation.release();
    EXPECT_TRUE(microphone->recording);
    EXPECT_EQ(microphone->releases, 0);

    EXPECT_EQ(testing::runTask(note.stop()), std::optional<QString>(notePath));
    EXPECT_FALSE(note.holdsMicrophone());
    // Free again: the other service may record now.
    testing::runTask(dictation.start({}, folder.filePath(u"chat.m4a"_qs)));
    EXPECT_TRUE(dictation.holdsMicrophone());

    // A start that fails gives the microphone back.
    dictation.release();
    EXPECT_EQ(microphone->releases, 1);
    microphone->startError = u"no device"_qs;
    EXPECT_ANY_THROW(testing::runTask(note.start({}, notePath)));
    EXPECT_FALSE(note.holdsMicrophone());
    microphone->startError.clear();
    testing::runTask(dictation.start({}, folder.filePath(u"chat.m4a"_qs)));
    EXPECT_TRUE(dictation.holdsMicrophone());
}
