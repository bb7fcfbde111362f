#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_base/time/clock.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

namespace halvo_pluggable_ui {

using halvo_base::Json;

// A stored view state that cannot be read: "schema_version" or an element of
// "last_visible_range" present but not a number.
class DocumentViewFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A section the user picked, with its excerpt at the time of picking.
struct SelectedSection
{
    QString anchor;
    QString textExcerpt;

    bool operator==(const SelectedSection &) const = default;
    Json toJson() const; // {"anchor", "text_excerpt"}
    static SelectedSection fromJson(const Json &json);
};

// One comment on a section. Times are UTC.
struct DocComment
{
    QString id;
    QString text;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const DocComment &) const = default;
    // {"id", "text", "created_at", "updated_at"}, times as UTC ISO 8601.
    Json toJson() const;
    // A missing, empty or unparseable time reads as the clock's time.
    static DocComment fromJson(const Json &json,
                               const halvo_base::Clock &clock = halvo_base::SystemClock::instance());
};

// The comments of one section anchor, oldest first.
struct AnchorComments
{
    QString anchor;
    QList<DocComment> comments;

    bool operator==(const AnchorComments &) const = default;
};

// A user's view of one document: the picked sections and the comments per
// section. Immutable by convention; changes go through copyWith. The visible
// range and the update time are only carried from the stored form.
struct DocumentViewState
{
    int schemaVersion = 1;
    QString documentPath;
    std::optional<std::pair<int, int>> lastVisibleRange;
    QList<SelectedSection> selectedSections; // in selection order
    QList<AnchorComments> comments;          // anchors in the order they got their first comment
    std::optional<QDateTime> updatedAt;

    bool operator==(const DocumentViewState &) const = default;

    static DocumentViewState empty(const QString &documentPath);
    // An absent argument keeps the old value.
    DocumentViewState copyWith(std::optional<QString> documentPath = std::nullopt,
                               std::optional<QList<SelectedSection>> selectedSections = std::nullopt,
                               std::optional<QList<AnchorComments>> comments = std::nullopt) const;

    QSet<QString> selectedAnchors() const;
    // The anchor's comments, or null when it has none.
    const QList<DocComment> *commentsFor(const QString &anchor) const;

    // "schema_version", "document_path", "last_visible_range" (null when
    // absent), "selected_sections", "comments", then "updated_at" when set.
    Json toJson() const;
    // Lenient about missing and mistyped members; throws
    // DocumentViewFormatError where the stored form is unreadable.
    static DocumentViewState fromJson(const Json &json,
                                      const halvo_base::Clock &clock = halvo_base::SystemClock::instance());
};

// The anchor base of a heading: lower case, German umlauts and a few accented
// letters spelt out in ASCII, every other run outside a-z and 0-9 one "-",
// no "-" at either end; "section" when nothing is left.
QString slugifyHeading(const QString &heading);

// The storage key of a document path: safe as one path segment and as a
// file name, at most 240 characters, "unknown" for an empty path.
QString sanitiseDocumentPath(const QString &path);

} // namespace halvo_pluggable_ui
