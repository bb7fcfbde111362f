#pragma once

#include "halvo_smart_forms/schema/schema_field.h"
#include "halvo_smart_forms/state/form_state.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace halvo_smart_forms {

// Dates, times and numbers as the form's controls hold and hand them out.
enum class PickerKind { date, time, dateTime };

// The initial value of a picker: a date-time text as it stands; for times a
// text "H:M" or "H:M:S" on 1 January 2000 (a part that is not a number
// counts as 0; fewer than two parts give nothing). Other values give nothing.
std::optional<QDateTime> parsePickerValue(PickerKind kind, const Json &value);
// The value a picker keeps in the form: ISO-8601 local time with milliseconds.
Json pickerValue(const QDateTime &value);
std::optional<QDateTime> pickerDateTime(const Json &value);
// The value handed out: "yyyy-MM-dd", the time in the time pattern, or the
// ISO-8601 local date-time.
ValueTransformer pickerTransformer(PickerKind kind, const SmartFormConfig &config);
// Shows a picker value with the configuration's pattern in the en_US locale.
QString formatPickerValue(PickerKind kind, const QDateTime &value, const SmartFormConfig &config);

// Number fields: an empty text gives none; otherwise the integer or real
// number the text reads as, none when it does not read.
ValueTransformer numberTransformer(bool integer);

// One chosen file of a file field.
struct FileEntry
{
    std::optional<QString> path;
    QString name;
    qint64 size = 0;

    Json toJson() const;
    static std::optional<FileEntry> fromJson(const Json &json);
    static FileEntry fromPath(const QString &path);
    friend bool operator==(const FileEntry &, const FileEntry &) = default;
};

// The files of an initial value: a path text gives one entry, a list gives one
// entry per element (file entries as they are, anything else by its text);
// any other value gives none.
std::optional<QList<FileEntry>> parseInitialFiles(const Json &value);
QList<FileEntry> filesOf(const Json &value);
// The form value of a list of files: none when empty.
Json filesValue(const QList<FileEntry> &files);

// "1023 B", "1.5 KB", "1.0 MB", "3.0 GB" (1 KB = 1024 bytes).
QString formatFileSize(qint64 bytes);
// The Material icon name for a file name's extension.
QString fileIconName(const QString &fileName);

// Markup inserted around a selection: the new text and cursor position.
struct MarkdownEdit
{
    QString text;
    int cursor = 0;
};
MarkdownEdit insertMarkdown(const QString &text, int selectionStart, int selectionEnd, const QString &before,
                            const QString &after);

} // namespace halvo_smart_forms
