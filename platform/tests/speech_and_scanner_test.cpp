#include "platform/fakes/fake_platform.h"
#include "platform/interfaces/exclusive_audio_recorder.h"
#include "platform/linux/qr_image_decoder.h"
#include "platform/linux/qt_text_to_speech.h"
#include "platform/tests/scripted_speech_engine.h"
#include "testing/run_task.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTextToSpeech>
#include <QThread>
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

// Making the engine may wait for ever on a speech daemon that never answers:
// the caller goes on, speaking fails after the start limit, and leaving does
// not wait for the engine.
TEST(QtTextToSpeech, AnEngineThatHangsWhileStartingNeverHoldsTheCaller)
{
    auto release = std::make_shared<QSemaphore>();
    auto engineThread = std::make_shared<std::atomic<QThread *>>(nullptr);
    QPointer<QThread> thread;
    QElapsedTimer clock;
    {
        QtTextToSpeech speech(
            [release, engineThread](QString *problem) -> QTextToSpeech * {
                engineThread->store(QThread::currentThread());
                release->tryAcquire(1, 60000);
                *problem = u"Zu spät."_qs;
                return nullptr;
            },
            std::chrono::milliseconds(300));
        clock.start();
        EXPECT_TRUE(speech.setLanguage(u"de-CH"_qs));
        EXPECT_TRUE(speech.setRate(0.5));
        EXPECT_EQ(speech.state(), TextToSpeech::State::Ready);
        EXPECT_EQ(speech.problem(), QString());
        EXPECT_LT(clock.elapsed(), 200);
        ASSERT_TRUE(QTest::qWaitFor([&] { return engineThread->load() != nullptr; }));
        thread = engineThread->load();
        EXPECT_NE(thread.data(), QThread::currentThread());

        clock.restart();
        EXPECT_FALSE(testing::runTask(speech.speak(u"Rechts abbiegen."_qs), std::chrono::seconds(5)));
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_EQ(speech.state(), TextToSpeech::State::Error);
        EXPECT_EQ(speech.problem(), u"Die Sprachausgabe startet nicht."_qs);
        EXPECT_FALSE(speech.setLanguage(u"de-DE"_qs));
        // Later utterances fail at once.
        clock.restart();
        EXPECT_FALSE(testing::runTask(speech.speak(u"Links abbiegen."_qs), std::chrono::seconds(5)));
        EXPECT_LT(clock.elapsed(), 200);
        clock.restart();
    }
    EXPECT_LT(clock.elapsed(), QtTextToSpeech::kShutdownLimit.count() + 1000);
    // The thread left behind cleans up after itself once the engine lets go.
    ASSERT_FALSE(thread.isNull());
    release->release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 10000));
}

TEST(QtTextToSpeech, SpeaksOnItsOwnThreadWithTheSettingsGivenWhileItStarted)
{
    testing_speech::forget();
    QtTextToSpeech speech(
        [](QString *) { return new QTextToSpeech(QString::fromLatin1(testing_speech::kEngineName)); },
        std::chrono::seconds(10));
    // Given before the engine is up: no voice for Switzerland, a German one
    // does.
    EXPECT_TRUE(speech.setLanguage(u"de-CH"_qs));
    EXPECT_TRUE(speech.setRate(0.75));
    EXPECT_TRUE(testing::runTask(speech.speak(u"Grüezi."_qs), std::chrono::seconds(10)));
    testing_speech::Heard heard = testing_speech::heard();
    EXPECT_EQ(heard.texts, QStringList{u"Grüezi."_qs});
    EXPECT_EQ(heard.locale, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_DOUBLE_EQ(heard.rate, 0.5);
    EXPECT_FALSE(heard.onMainThread);

    // Up now: a language without a voice is refused on the spot.
    EXPECT_FALSE(speech.setLanguage(u"fr-FR"_qs));
    EXPECT_TRUE(speech.setLanguage(u"en-US"_qs));
    EXPECT_TRUE(testing::runTask(speech.speak(u"Hello."_qs), std::chrono::seconds(10)));
    heard = testing_speech::heard();
    EXPECT_EQ(heard.texts, (QStringList{u"Grüezi."_qs, u"Hello."_qs}));
    EXPECT_EQ(heard.locale, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(speech.state(), TextToSpeech::State::Ready);

    // A stop ends the utterance as stopped.
    auto stopped = speech.speak(u"Lang."_qs);
    speech.stop();
    EXPECT_TRUE(testing::runTask(std::move(stopped), std::chrono::seconds(10)));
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
