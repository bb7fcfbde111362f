/*
 * Converts between the JSON values a form holds for pickers, number fields and file fields and the
 * forms in which they are read, shown and handed out. Initial picker text becomes a QDateTime in
 * parsePickerValue, pickerValue writes that in one fixed text form, and pickerDateTime reads this
 * form back for pickerTransformer. File lists travel as arrays of objects, written by filesValue
 * and read by filesOf. The functions keep no state between calls; input that cannot be read mostly
 * gives an empty optional or a null instead of an error.
 */
#include "halvo_smart_forms/state/field_values.h"

#include <QLocale>

namespace halvo_smart_forms {
namespace {

using halvo_base::readOptionalString;
using halvo_base::toQString;
using halvo_base::toStdString;

const QLocale &usLocale()
{
    // A fixed locale keeps month names and AM/PM texts the same whatever the system's language is.
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString iso = trimmed;
    // Index 10 is the place right after a ten-character date, so "2024-05-01 10:30" becomes
    // "2024-05-01T10:30". The size test keeps at(10) within the text.
    if (iso.size() > 10 && iso.at(10) == u' ')
        iso[10] = u'T';
    QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(iso, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        // A date alone stands for the first moment of that day in local time, which is not 00:00
        // where a clock change skips midnight.
        parsed = date.startOfDay();
    }
    // Text with a UTC offset is shifted: "2024-05-01T23:30:00Z" becomes 01:30 on 2 May in a zone
    // two hours ahead. Text without an offset is already local and keeps its clock time.
    return parsed.toLocalTime();
}

std::optional<QDateTime> parseTimeText(const QString &text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() < 2)
        return std::nullopt;
    // "9:05" gives 9, 5 and 0 for the absent seconds. Parts after the third are ignored, and a
    // time out of range such as "25:00" is refused by the validity test below.
    auto part = [&](int i) { return i < parts.size() ? parts.at(i).trimmed().toInt() : 0; };
    const QTime time(part(0), part(1), part(2));
    if (!time.isValid())
        return std::nullopt;
    // The date is only a carrier: for the time kind, display and transformer read nothing but
    // time().
    return QDateTime(QDate(2000, 1, 1), time);
}

} // namespace

std::optional<QDateTime> parsePickerValue(PickerKind kind, const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    // get_ref throws when the value is of another type, so the string test above has to come
    // first.
    const QString text = toQString(value.get_ref<const std::string &>());
    return kind == PickerKind::time ? parseTimeText(text) : parseIsoDateTime(text);
}

Json pickerValue(const QDateTime &value)
{
    // This pattern must stay identical to the one in pickerDateTime, or stored values no longer
    // read back and the transformer gives null. No UTC offset is written, so the text is read back
    // as local time.
    return toStdString(value.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_qs));
}

std::optional<QDateTime> pickerDateTime(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    // Stricter than parsePickerValue: the whole pattern must fit, so text without milliseconds
    // gives nothing.
    const QDateTime parsed =
        QDateTime::fromString(toQString(value.get_ref<const std::string &>()), u"yyyy-MM-ddTHH:mm:ss.zzz"_qs);
    return parsed.isValid() ? std::optional<QDateTime>(parsed) : std::nullopt;
}

QString formatPickerValue(PickerKind kind, const QDateTime &value, const SmartFormConfig &config)
{
    switch (kind) {
    case PickerKind::date:
        return usLocale().toString(value.date(), config.dateFormat);
    case PickerKind::time:
        return usLocale().toString(value.time(), config.timeFormat);
    case PickerKind::dateTime:
        return usLocale().toString(value, config.dateTimeFormat);
    }
    return {};
}

ValueTransformer pickerTransformer(PickerKind kind, const SmartFormConfig &config)
{
    // The time pattern is captured by value because the returned function can outlive the config
    // reference.
    return [kind, timeFormat = config.timeFormat](const Json &value) -> Json {
        const auto chosen = pickerDateTime(value);
        if (!chosen)
            return nullptr;
        switch (kind) {
        case PickerKind::date:
            return toStdString(chosen->date().toString(Qt::ISODate));
        case PickerKind::time:
            // With the pattern "h:mm AP", a stored 14:05 is handed out as "2:05 PM".
            return toStdString(usLocale().toString(chosen->time(), timeFormat));
        case PickerKind::dateTime:
            // The stored text already has the form to hand out, so it passes through unchanged.
            return value;
        }
        return nullptr;
    };
}

ValueTransformer numberTransformer(bool integer)
{
    return [integer](const Json &value) -> Json {
        // A value that is already a number is not converted, not even for integer fields: 2.5
        // stays 2.5.
        if (value.is_number())
            return value;
        const QString text = value.is_string() ? toQString(value.get_ref<const std::string &>()).trimmed() : QString();
        if (text.isEmpty())
            return nullptr;
        bool ok = false;
        if (integer) {
            // Reading straight into 64 bits keeps every digit of large integers, which a double
            // would round beyond 2^53. "12.5" and numbers out of range fail to read and give null.
            const qint64 number = text.toLongLong(&ok);
            return ok ? Json(number) : Json();
        }
        const double number = text.toDouble(&ok);
        return ok ? Json(number) : Json();
    };
}

Json FileEntry::toJson() const
{
    Json json = Json::object();
    // A file without a path still gets the "path" key, with null as its value.
    json["path"] = path ? Json(toStdString(*path)) : Json();
    json["name"] = toStdString(name);
    json["size"] = size;
    return json;
}

std::optional<FileEntry> FileEntry::fromJson(const Json &json)
{
    // The name alone decides whether a value counts as a file entry; parseInitialFiles and filesOf
    // rely on this to tell entries from other elements.
    const auto name = readOptionalString(json, "name");
    if (!name)
        return std::nullopt;
    return FileEntry{readOptionalString(json, "path"), *name, std::max<qint64>(0, halvo_base::readInt(json, "size"))};
}

FileEntry FileEntry::fromPath(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) takes the whole text; "docs/a.pdf" gives
    // "a.pdf". The size stays 0 because the file itself is not looked at.
    return FileEntry{path, path.mid(path.lastIndexOf(u'/') + 1), 0};
}

std::optional<QList<FileEntry>> parseInitialFiles(const Json &value)
{
    if (value.is_string())
        return QList<FileEntry>{FileEntry::fromPath(toQString(value.get_ref<const std::string &>()))};
    if (!value.is_array())
        return std::nullopt;
    QList<FileEntry> files;
    for (const Json &element : value) {
        if (auto entry = FileEntry::fromJson(element))
            files.append(*entry);
        else
            files.append(FileEntry::fromPath(jsonText(element)));
    }
    return files;
}

QList<FileEntry> filesOf(const Json &value)
{
    QList<FileEntry> files;
    if (!value.is_array())
        return files;
    for (const Json &element : value) {
        // Unlike parseInitialFiles, an element that is no file entry is dropped here, not taken as
        // a path.
        if (auto entry = FileEntry::fromJson(element))
            files.append(*entry);
    }
    return files;
}

Json filesValue(const QList<FileEntry> &files)
{
    // filesOf turns this null back into an empty list, so both directions agree.
    if (files.isEmpty())
        return nullptr;
    Json list = Json::array();
    for (const FileEntry &file : files)
        list.push_back(file.toJson());
    return list;
}

QString formatFileSize(qint64 bytes)
{
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    if (bytes < kb)
        return u"%1 B"_qs.arg(bytes);
    // The cast to double keeps the fraction: 1536 / 1024 gives 1.5, where integer division would
    // give 1.
    if (bytes < mb)
        return u"%1 KB"_qs.arg(double(bytes) / kb, 0, 'f', 1);
    if (bytes < gb)
        return u"%1 MB"_qs.arg(double(bytes) / mb, 0, 'f', 1);
    return u"%1 GB"_qs.arg(double(bytes) / gb, 0, 'f', 1);
}

QString fileIconName(const QString &fileName)
{
    // "Photo.JPG" gives "jpg" and "a.tar.gz" gives "gz". A name without a dot is compared as a
    // whole, since -1 + 1 starts at its first character.
    const QString extension = fileName.mid(fileName.lastIndexOf(u'.') + 1).toLower();
    static const QList<std::pair<QStringList, QString>> table = {
        {{u"pdf"_qs}, u"picture_as_pdf"_qs},
        {{u"doc"_qs, u"docx"_qs}, u"description"_qs},
        {{u"xls"_qs, u"xlsx"_qs}, u"table_chart"_qs},
        {{u"ppt"_qs, u"pptx"_qs}, u"slideshow"_qs},
        {{u"jpg"_qs, u"jpeg"_qs, u"png"_qs, u"gif"_qs, u"webp"_qs}, u"image"_qs},
        {{u"mp4"_qs, u"avi"_qs, u"mov"_qs}, u"video_file"_qs},
        {{u"mp3"_qs, u"wav"_qs, u"ogg"_qs}, u"audio_file"_qs},
        {{u"zip"_qs, u"rar"_qs, u"7z"_qs}, u"folder_zip"_qs},
    };
    for (const auto &[extensions, icon] : table) {
        if (extensions.contains(extension))
            return icon;
    }
    return u"insert_drive_file"_qs;
}

MarkdownEdit insertMarkdown(const QString &text, int selectionStart, int selectionEnd, const QString &before,
                            const QString &after)
{
    // The two ends may come in either order, as in a selection made backwards, and positions
    // outside the text are moved to its nearest end.
    const int start = std::clamp(std::min(selectionStart, selectionEnd), 0, int(text.size()));
    const int end = std::clamp(std::max(selectionStart, selectionEnd), 0, int(text.size()));
    const QString selected = text.mid(start, end - start);
    MarkdownEdit edit;
    edit.text = text.left(start) + before + selected + after + text.mid(end);
    // Without a selection the cursor lands between the two marks, ready for typing. Otherwise it
    // goes behind the closing one: "hello" with 1 to 3 selected and "**" on both sides becomes
    // "h**el**lo", with the cursor at 3 + 4 = 7.
    edit.cursor = start == end ? start + int(before.size()) : end + int(before.size() + after.size());
    return edit;
}

} // namespace halvo_smart_forms
