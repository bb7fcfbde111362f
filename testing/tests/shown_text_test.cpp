#include "testing/shown_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Each rule of what a shown failure may not read like, seen firing on a
// planted text and passing over the words the screens say.
TEST(ShownText, EachRuleOfInternalTextFiresOnItsPlantedCase)
{
    const struct
    {
        const char *rule;
        QString shown;
    } cases[] = {
        {"a class or exception name", u"Type: KavraApiServiceException"_qs},
        {"a scope", u"halvo_ai_kavra_app::service failed"_qs},
        {"a function", u"sendToCoordinator() threw"_qs},
        {"a function", u"listAgents(machine) failed"_qs},
        {"returned null", u"submit returned null"_qs},
        {"a request line", u"GET /api/machines → 500"_qs},
        {"a request line", u"GET\u00a0/api/machines"_qs},
        {"a file path", u"Could not open /tmp/pdfpreview/Bericht.pdf"_qs},
        {"an address", u"No route for https://kavra.example.org/api?token=abc"_qs},
        {"Qt's own error text", u"Speichern unter fehlgeschlagen. Permission denied"_qs},
        {"Qt's own error text", u"Unsupported image format"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        const QStringList found = testing::internalTextIn({c.shown});
        ASSERT_FALSE(found.isEmpty());
        EXPECT_TRUE(found.join(u'\n').contains(QString::fromLatin1(c.rule) + u": "_qs)) << found.join(u'\n').toStdString();
    }
    // The screens' words pass.
    EXPECT_EQ(testing::internalTextIn({u"Konnte tmux-Windows für Session \"ops\" nicht laden.\nDer Server hat in 30 "
                                       "Sekunden nicht geantwortet."_qs,
                                       u"Failed to load machines.\nThe service is not available right now."_qs,
                                       u"Error code: 7F3A-22"_qs, u"Something went wrong"_qs}),
              QStringList());
}

TEST(ShownText, WordsOfTheOtherLanguageAreFoundOnEitherPage)
{
    EXPECT_FALSE(testing::otherLanguageIn({u"Failed to load. Erneut versuchen"_qs}, true).isEmpty());
    EXPECT_FALSE(testing::otherLanguageIn({u"Save failed: Die Verbindung wurde abgelehnt."_qs}, true).isEmpty());
    EXPECT_FALSE(testing::otherLanguageIn({u"Speichern fehlgeschlagen: The connection was refused."_qs}, false).isEmpty());
    EXPECT_EQ(testing::otherLanguageIn({u"Could not load the tmux windows of session \"ops\"."_qs, u"Try again"_qs}, true),
              QStringList());
    EXPECT_EQ(testing::otherLanguageIn({u"Queue konnte nicht geladen werden."_qs, u"Erneut versuchen"_qs,
                                        u"optional — was bedeutet das Goal?"_qs},
                                       false),
              QStringList());
}

// The program's own words of the other language, read from its sources:
// a single planted word is found, as a whole text or inside one, on either
// page, and a page's own words pass.
TEST(ShownText, TheProgramsOwnWordsOfTheOtherLanguageAreFound)
{
    const testing::ProgramWords words = testing::programWords(QStringLiteral(HALVO_SOURCE_DIR));
    // The rule compares with what the sources hold, not with nothing.
    EXPECT_GT(words.files, 500);
    EXPECT_GT(words.pairs, 50);
    struct Case
    {
        QString shown;
        bool pageIsEnglish;
        bool found;
    };
    const Case cases[] = {
        {u"Schliessen"_qs, true, true},
        {u"Could not load the grants. Etwas ist schiefgelaufen"_qs, true, true},
        {u"Die Verbindung wurde abgelehnt."_qs, true, true},
        {u"Try again"_qs, false, true},
        {u"Close"_qs, false, true},
        {u"Notiz konnte nicht gesendet werden. The connection was refused."_qs, false, true},
        {u"Close"_qs, true, false},
        {u"Try again"_qs, true, false},
        {u"Erneut versuchen"_qs, false, false},
        {u"Die Verbindung wurde abgelehnt."_qs, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(!testing::programWordsOfOtherLanguageIn({c.shown}, c.pageIsEnglish, words).isEmpty(), c.found)
            << c.shown.toStdString() << (c.pageIsEnglish ? " on an English page" : " on a German page");
    }
}

// The program's empty states and counts of nought, read from its sources,
// are found; a count of something is not.
TEST(ShownText, EmptyStatesAndNoughtAreFound)
{
    const testing::ProgramWords words = testing::programWords(QStringLiteral(HALVO_SOURCE_DIR));
    EXPECT_FALSE(words.emptyStates.isEmpty());
    for (const QString &nothing : {u"0 active alerts"_qs, u"0 items"_qs, u"Pending (0)"_qs, u"0"_qs, u"All clear"_qs}) {
        EXPECT_TRUE(testing::saysNothingIsThere(nothing, words)) << nothing.toStdString();
    }
    EXPECT_TRUE(testing::saysNothingIsThere(words.emptyStates.constFirst(), words));
    for (const QString &something : {u"10 items"_qs, u"3 active alerts"_qs, u"Version 2.0"_qs, u"00:00"_qs}) {
        EXPECT_FALSE(testing::saysNothingIsThere(something, words)) << something.toStdString();
    }
}

namespace {

// A source tree of one file, under a temporary folder.
struct SourceTree
{
    QTemporaryDir dir;
    explicit SourceTree(const QString &text)
    {
        QDir(dir.path()).mkpath(u"views"_qs);
        QFile file(dir.filePath(u"views/page.cpp"_qs));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
};

} // namespace

// A literal shown outside the pairs in the other language than its file's,
// or in both, is found where it stands; the pairs' sides and a file's own
// language pass.
TEST(ShownText, ALiteralShownOutsideItsFilesLanguageIsFound)
{
    const QString page = uR"(
void Page::build()
{
    m_retry->setText(inScreenLanguage(this, u"Erneut versuchen"_qs, u"Try again"_qs));
    m_title->setText(u"Die Liste wurde nicht geladen."_qs);
    halvo_pluggable_ui::setPlainToolTip(m_close, u"Fenster schliessen und die Eingabe verwerfen"_qs);
    m_hint = new QLabel(u"Keine Einträge"_qs, this);
%1
}
)"_qs;
    const struct
    {
        QString planted;
        QString found;
    } cases[] = {
        {u"    m_search->setPlaceholderText(u\"Try again later\"_qs);"_qs,
         u"views/page.cpp:8: English: Try again later"_qs},
        {u"    setAccessibleName(u\"Save failed, erneut versuchen\"_qs);"_qs,
         u"views/page.cpp:8: both languages: Save failed, erneut versuchen"_qs},
    };
    for (const auto &c : cases) {
        const SourceTree tree(page.arg(c.planted));
        const testing::ProgramWords words = testing::programWords(tree.dir.path());
        EXPECT_EQ(words.shownLiterals, 4);
        EXPECT_EQ(testing::shownLiteralsOutOfLanguage(words), QStringList{c.found}) << c.planted.toStdString();
    }
    const SourceTree clean(page.arg(QString()));
    EXPECT_EQ(testing::shownLiteralsOutOfLanguage(testing::programWords(clean.dir.path())), QStringList());
}

// Every literal the program shows outside its pairs is in the one language
// of its file.
TEST(ShownText, EveryLiteralShownOutsideThePairsIsOfItsFilesLanguage)
{
    const testing::ProgramWords words = testing::programWords(QStringLiteral(HALVO_SOURCE_DIR));
    // The rule reads what the sources show, not nothing.
    EXPECT_GT(words.shownLiterals, 300);
    EXPECT_EQ(testing::shownLiteralsOutOfLanguage(words).join(u'\n').toStdString(), "");
}
