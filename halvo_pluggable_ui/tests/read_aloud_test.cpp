#include "halvo_pluggable_ui/documents/document_tts_controller.h"
#include "platform/fakes/fake_platform.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;
using platform::FakeTextToSpeech;

namespace {

// n words: "w w w ... w."
QString words(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << u"w"_qs;
    return list.join(u' ') + u"."_qs;
}

struct Reading
{
    std::shared_ptr<FakeTextToSpeech> engine = std::make_shared<FakeTextToSpeech>();
    DocumentTtsController controller{engine};
    int notifications = 0;

    Reading() { QObject::connect(&controller, &DocumentTtsController::changed, [this] { ++notifications; }); }
    // Lets the engine finish the sentence it speaks.
    void finishSentence() { engine->finish(); }
};

} // namespace

TEST(DocumentTtsController, SplitsMarkdownIntoSpeakableSentences)
{
    struct Case
    {
        const char *name;
        QString markdown;
        QStringList sentences;
    };
    const Case cases[] = {
        {"sentence ends", u"Eins. Zwei! Drei?"_qs, {u"Eins."_qs, u"Zwei!"_qs, u"Drei?"_qs}},
        {"heading and paragraph", u"# Titel\n\nDer erste Absatz"_qs, {u"Titel"_qs, u"Der erste Absatz"_qs}},
        {"only marks", u"## \n\n> - *\n\n---\n```\n```"_qs, {}},
        {"emphasis and code ticks", u"Ein **fettes** und _schräges_ Wort mit `code`…  Weiter"_qs,
         {u"Ein fettes und schräges Wort mit  code …"_qs, u"Weiter"_qs}},
        {"bullets and quotes lose their marks", u"- Punkt eins\n  * Punkt zwei\n> Zitat"_qs,
         {u"Punkt eins\n Punkt zwei\n Zitat"_qs}},
        {"no white space after the mark", u"Version 1.5 kommt.Bald"_qs, {u"Version 1.5 kommt.Bald"_qs}},
        {"links stay as they are", u"Siehe [Doku](https://x.ch/a). Ende"_qs,
         {u"Siehe [Doku](https://x.ch/a)."_qs, u"Ende"_qs}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DocumentTtsController::splitSentences(c.markdown), c.sentences) << c.name;
    EXPECT_EQ(DocumentTtsController::wordCount(u"  drei  kleine\tWörter "_qs), 3);
    EXPECT_EQ(DocumentTtsController::wordCount(u"   "_qs), 0);
}

TEST(DocumentTtsController, ReadsSentenceAfterSentenceAndResetsAfterTheLast)
{
    Reading r;
    r.controller.start(u"Eins. Zwei."_qs);
    EXPECT_TRUE(r.controller.isActive());
    EXPECT_EQ(r.engine->language, u"de-DE");
    EXPECT_DOUBLE_EQ(r.engine->rate, 0.5);
    EXPECT_EQ(r.engine->spoken, QStringList{u"Eins."_qs});
    r.finishSentence();
    EXPECT_EQ(r.controller.currentIndex(), 1);
    EXPECT_DOUBLE_EQ(r.controller.progress(), 0.5);
    EXPECT_EQ(r.engine->spoken.last(), u"Zwei.");
    r.finishSentence();
    EXPECT_FALSE(r.controller.isActive());
    EXPECT_EQ(r.controller.currentIndex(), 0);
    EXPECT_EQ(r.engine->spoken.size(), 2);
}

TEST(DocumentTtsController, TextWithoutSentencesDoesNothing)
{
    Reading r;
    r.controller.start(u"# \n\n***"_qs);
    EXPECT_FALSE(r.controller.isActive());
    EXPECT_EQ(r.notifications, 0);
    EXPECT_TRUE(r.engine->spoken.isEmpty());
}

TEST(DocumentTtsController, SkipsOverWholeSentencesByTheirEstimatedLength)
{
    struct Case
    {
        const char *name;
        QList<int> sentenceWords;
        int from;
        int seconds;
        int to;
    };
    // 30 seconds are 75 words at 150 words a minute.
    const Case cases[] = {
        {"forward over 40 and 50 words", {5, 40, 50, 10}, 0, 30, 2},
        {"forward over one of 100 words", {5, 100, 10}, 0, 30, 1},
        {"back over 40 and 50 words", {10, 50, 40, 5}, 3, -30, 1},
        {"forward from the last stays there", {5, 10}, 1, 30, 1},
        {"back from the first stays there", {5, 10}, 0, -30, 0},
        {"forward stops at the end of the list", {5, 10, 10}, 0, 30, 2},
    };
    for (const Case &c : cases) {
        Reading r;
        QStringList text;
        for (int n : c.sentenceWords)
            text << words(n);
        r.controller.start(text.join(u' '));
        for (int i = 0; i < c.from; ++i)
            r.finishSentence();
        ASSERT_EQ(r.controller.currentIndex(), c.from) << c.name;
        r.controller.skip(c.seconds);
        EXPECT_EQ(r.controller.currentIndex(), c.to) << c.name;
        // The new position is read from its start; the old loop left it alone.
        EXPECT_EQ(r.engine->spoken.last(), text.at(c.to)) << c.name;
        r.finishSentence();
        EXPECT_EQ(r.controller.currentIndex() + (r.controller.isActive() ? 0 : int(c.sentenceWords.size())),
                  c.to + 1)
            << c.name;
    }
}

TEST(DocumentTtsController, PauseAndContinueRepeatTheInterruptedSentence)
{
    Reading r;
    r.controller.start(u"Eins. Zwei. Drei."_qs);
    r.finishSentence();
    r.controller.togglePlayPause();
    EXPECT_TRUE(r.controller.isPaused());
    EXPECT_FALSE(r.engine->speaking());
    // The stopped utterance did not move the position.
    EXPECT_EQ(r.controller.currentIndex(), 1);
    r.controller.togglePlayPause();
    EXPECT_FALSE(r.controller.isPaused());
    EXPECT_EQ(r.engine->spoken, (QStringList{u"Eins."_qs, u"Zwei."_qs, u"Zwei."_qs}));
    // Skipping while paused moves without speaking.
    r.controller.togglePlayPause();
    r.controller.skip(-30);
    EXPECT_EQ(r.controller.currentIndex(), 0);
    EXPECT_EQ(r.engine->spoken.size(), 3);
    EXPECT_TRUE(r.controller.isPaused());
}

TEST(DocumentTtsController, FailedSentenceStaysCurrentAndIsTriedAgain)
{
    Reading r;
    r.controller.start(u"Eins. Zwei."_qs);
    r.engine->finish(false);
    EXPECT_TRUE(r.controller.isActive());
    EXPECT_EQ(r.controller.currentIndex(), 0);
    r.controller.togglePlayPause();
    r.controller.togglePlayPause();
    EXPECT_EQ(r.engine->spoken, (QStringList{u"Eins."_qs, u"Eins."_qs}));
}

TEST(DocumentTtsController, StopDisposeAndANewStartEndTheRunningLoop)
{
    Reading r;
    r.controller.start(u"Eins. Zwei. Drei."_qs);
    r.finishSentence();
    // A new start replaces the text; the old loop's utterance moves nothing.
    r.controller.start(u"Anders. Neu."_qs);
    EXPECT_EQ(r.controller.currentIndex(), 0);
    EXPECT_EQ(r.engine->spoken.last(), u"Anders.");
    r.finishSentence();
    EXPECT_EQ(r.controller.currentIndex(), 1);

    r.controller.stop();
    EXPECT_FALSE(r.controller.isActive());
    EXPECT_EQ(r.controller.currentIndex(), 0);
    EXPECT_FALSE(r.engine->speaking());
    // Controls do nothing while no reading is active.
    r.controller.skip(30);
    r.controller.togglePlayPause();
    EXPECT_FALSE(r.controller.isActive());

    r.controller.start(u"Eins. Zwei."_qs);
    const int notified = r.notifications;
    r.controller.dispose();
    EXPECT_FALSE(r.engine->speaking());
    r.controller.start(u"Drei."_qs);
    EXPECT_EQ(r.notifications, notified);
}

TEST(DocumentTtsController, RefusedSettingsStillRead)
{
    Reading r;
    r.engine->refuseSettings = true;
    r.controller.start(u"Eins."_qs);
    EXPECT_EQ(r.engine->spoken, QStringList{u"Eins."_qs});
    EXPECT_DOUBLE_EQ(r.engine->rate, -1); // nothing after the refused language
}
