/*
 * Checks the conversions between what a control shows and the JSON a form stores: picker times and
 * dates, typed numbers, file sizes and icons, file lists and Markdown edits. The code under test
 * is free functions that get their kind or config as arguments, so the tests need no widget and
 * share no state. Picker and file values go both ways, read from JSON and written back.
 */
#include "halvo_smart_forms/state/field_values.h"

#include <gtest/gtest.h>

using namespace halvo_smart_forms;

TEST(FieldValues, TimesFromTextAndOut)
{
    const SmartFormConfig config;
    const auto time = [](const char *text) { return parsePickerValue(PickerKind::time, Json(text)); };
    ASSERT_TRUE(time("9:5"));
    EXPECT_EQ(formatPickerValue(PickerKind::time, *time("9:5"), config), u"09:05");
    // A time is held in a QDateTime and so needs a day; 2000-01-01 stands in for it and carries no
    // meaning.
    EXPECT_EQ(time("9:5")->date(), QDate(2000, 1, 1));
    EXPECT_FALSE(time("17"));
    EXPECT_EQ(time("08:30:15")->time(), QTime(8, 30, 15));
    // A part that is no number counts as 0 instead of failing the whole text, whereas text without
    // a colon, such as "17" above, gives no time at all.
    EXPECT_EQ(time("x:7")->time(), QTime(0, 7));
    EXPECT_FALSE(parsePickerValue(PickerKind::time, Json(830)));

    const auto transform = pickerTransformer(PickerKind::time, config);
    EXPECT_EQ(transform(pickerValue(QDateTime(QDate(2000, 1, 1), QTime(8, 30)))), Json("08:30"));
    // Null passes through as null, so a time nobody picked stays null in the output.
    EXPECT_EQ(transform(Json()), Json());
}

TEST(FieldValues, DatesFromTextAndOut)
{
    const SmartFormConfig config;
    const auto date = parsePickerValue(PickerKind::date, Json("2024-03-05T10:00:00"));
    ASSERT_TRUE(date);
    EXPECT_EQ(date->date(), QDate(2024, 3, 5));
    EXPECT_EQ(pickerTransformer(PickerKind::date, config)(pickerValue(*date)), Json("2024-03-05"));
    EXPECT_EQ(parsePickerValue(PickerKind::date, Json("2024-03-05"))->date(), QDate(2024, 3, 5));
    EXPECT_FALSE(parsePickerValue(PickerKind::date, Json(42)));
    EXPECT_FALSE(parsePickerValue(PickerKind::date, Json("soon")));

    const QDateTime chosen(QDate(2025, 3, 1), QTime(14, 30));
    // The stored form has seconds, milliseconds and no zone suffix; the displayed form below stops
    // at the minute.
    EXPECT_EQ(pickerTransformer(PickerKind::dateTime, config)(pickerValue(chosen)), Json("2025-03-01T14:30:00.000"));
    EXPECT_EQ(formatPickerValue(PickerKind::dateTime, chosen, config), u"2025-03-01 14:30");
}

TEST(FieldValues, NumbersReadAsIntegersOrReals)
{
    const auto integer = numberTransformer(true);
    const auto real = numberTransformer(false);
    EXPECT_EQ(integer(Json("")), Json());
    EXPECT_EQ(integer(Json("12")), Json(12));
    EXPECT_TRUE(integer(Json("12")).is_number_integer());
    // A fraction is refused, not cut down to 1, and gives the same null as empty text.
    EXPECT_EQ(integer(Json("1.5")), Json());
    // A real stays a float even for whole input, so "2" is stored as 2.0.
    EXPECT_TRUE(real(Json("2")).is_number_float());
    EXPECT_EQ(real(Json("abc")), Json());
}

TEST(FieldValues, FileSizesAndIcons)
{
    // A unit starts at exactly 1024 of the one below: 1023 is still bytes, and 1536 / 1024 gives
    // 1.5 KB. GB is the largest unit, so 5 * 2^40 bytes read as 5120.0 GB. The LL keeps the shift
    // from overflowing an int.
    const std::pair<qint64, const char *> sizes[] = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"},
        {1048576, "1.0 MB"}, {3221225472LL, "3.0 GB"}, {5LL << 40, "5120.0 GB"},
    };
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(formatFileSize(bytes), QString::fromLatin1(text)) << bytes;

    // Letter case does not matter, as photo.JPEG shows. A name without an extension gets the
    // general icon, and so does .GZ, although .7z has an archive icon.
    const std::pair<const char *, const char *> icons[] = {
        {"report.pdf", "picture_as_pdf"}, {"Archive.TAR.GZ", "insert_drive_file"}, {"photo.JPEG", "image"},
        {"README", "insert_drive_file"}, {"notes.docx", "description"}, {"song.ogg", "audio_file"},
        {"b.7z", "folder_zip"},
    };
    for (const auto &[name, icon] : icons)
        EXPECT_EQ(fileIconName(QString::fromLatin1(name)), QString::fromLatin1(icon)) << name;
}

TEST(FieldValues, InitialFiles)
{
    const auto one = parseInitialFiles(Json("/tmp/report.pdf"));
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, (QList<FileEntry>{{u"/tmp/report.pdf"_qs, u"report.pdf"_qs, 0}}));
    // The list mixes three entry shapes: an object whose path is null, a bare path named after its
    // last part, and a number whose text becomes the name.
    const auto mixed = parseInitialFiles(Json::parse(R"([{"path": null, "name": "a.txt", "size": 12}, "/x/b.png", 7])"));
    ASSERT_TRUE(mixed);
    ASSERT_EQ(mixed->size(), 3);
    EXPECT_EQ(mixed->at(0), (FileEntry{std::nullopt, u"a.txt"_qs, 12}));
    EXPECT_EQ(mixed->at(1).name, u"b.png");
    EXPECT_EQ(mixed->at(2).name, u"7");
    EXPECT_FALSE(parseInitialFiles(Json()));
    EXPECT_FALSE(parseInitialFiles(Json(3)));
    // An empty list is written as null, not as [].
    EXPECT_EQ(filesValue({}), Json());
    EXPECT_EQ(filesOf(filesValue(*mixed)), *mixed);
}

TEST(FieldValues, MarkdownInsertion)
{
    // The selection may be given backwards (3, 1 selects "bc") or past the end (9 is cut to 2 in
    // "ab"). With nothing selected the cursor lands between the two markers; with a selection it
    // lands behind the closing one, as in "a_bc_d", where 1 + 1 + 2 + 1 = 5.
    const struct
    {
        const char *text;
        int start, end;
        const char *before, *after, *result;
        int cursor;
    } cases[] = {
        {"", 0, 0, "**", "**", "****", 2},
        {"abc", 0, 3, "[", "](url)", "[abc](url)", 10},
        {"abc", 3, 3, "\n## ", "", "abc\n## ", 7},
        {"abcd", 3, 1, "_", "_", "a_bc_d", 5},
        {"ab", 9, 9, "`", "`", "ab``", 3},
    };
    for (const auto &c : cases) {
        const MarkdownEdit edit = insertMarkdown(QString::fromUtf8(c.text), c.start, c.end, QString::fromUtf8(c.before),
                                                 QString::fromUtf8(c.after));
        EXPECT_EQ(edit.text, QString::fromUtf8(c.result)) << c.text;
        EXPECT_EQ(edit.cursor, c.cursor) << c.text;
    }
}
