#include "halvo_pluggable_ui/documents/document_view_state.h"

#include "halvo_base/time/timestamps.h"

#include <QRegularExpression>

#include <cmath>

namespace halvo_pluggable_ui {

using halvo_base::toQString;
using halvo_base::toStdString;

namespace {

// The text form of a member: a string as it stands, null or absent as the
// empty text, anything else as its JSON.
QString textForm(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return toQString(it->get_ref<const std::string &>());
    return toQString(it->dump());
}

int truncatedInt(const Json &number, const char *what)
{
    if (!number.is_number())
        throw DocumentViewFormatError(std::string("document view state: ") + what + " is not a number");
    if (number.is_number_integer())
        return int(number.get<qint64>());
    return int(std::trunc(number.get<double>()));
}

std::optional<QDateTime> readUtcTime(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string &>().empty())
        return std::nullopt;
    const auto time = halvo_base::parseTimestamp(toQString(it->get_ref<const std::string &>()),
                                                 halvo_base::ZonelessAs::Utc);
    if (!time)
        return std::nullopt;
    return time->toUTC();
}

} // namespace

Json SelectedSection::toJson() const
{
    return Json{{"anchor", toStdString(anchor)}, {"text_excerpt", toStdString(textExcerpt)}};
}

SelectedSection SelectedSection::fromJson(const Json &json)
{
    return SelectedSection{textForm(json, "anchor"), textForm(json, "text_excerpt")};
}

Json DocComment::toJson() const
{
    return Json{{"id", toStdString(id)},
                {"text", toStdString(text)},
                {"created_at", toStdString(halvo_base::formatUtcIso(createdAt))},
                {"updated_at", toStdString(halvo_base::formatUtcIso(updatedAt))}};
}

DocComment DocComment::fromJson(const Json &json, const halvo_base::Clock &clock)
{
    const QDateTime now = clock.now().toUTC();
    return DocComment{textForm(json, "id"), textForm(json, "text"), readUtcTime(json, "created_at").value_or(now),
                      readUtcTime(json, "updated_at").value_or(now)};
}

DocumentViewState DocumentViewState::empty(const QString &documentPath)
{
    DocumentViewState state;
    state.documentPath = documentPath;
    return state;
}

DocumentViewState DocumentViewState::copyWith(std::optional<QString> newPath,
                                              std::optional<QList<SelectedSection>> newSections,
                                              std::optional<QList<AnchorComments>> newComments) const
{
    DocumentViewState next = *this;
    if (newPath)
        next.documentPath = std::move(*newPath);
    if (newSections)
        next.selectedSections = std::move(*newSections);
    if (newComments)
        next.comments = std::move(*newComments);
    return next;
}

QSet<QString> DocumentViewState::selectedAnchors() const
{
    QSet<QString> anchors;
    for (const auto &section : selectedSections)
        anchors.insert(section.anchor);
    return anchors;
}

const QList<DocComment> *DocumentViewState::commentsFor(const QString &anchor) const
{
    for (const auto &entry : comments) {
        if (entry.anchor == anchor)
            return &entry.comments;
    }
    return nullptr;
}

Json DocumentViewState::toJson() const
{
    Json json = Json::object();
    json["schema_version"] = schemaVersion;
    json["document_path"] = toStdString(documentPath);
    json["last_visible_range"] =
        lastVisibleRange ? Json::array({lastVisibleRange->first, lastVisibleRange->second}) : Json(nullptr);
    json["selected_sections"] = Json::array();
    for (const auto &section : selectedSections)
        json["selected_sections"].push_back(section.toJson());
    json["comments"] = Json::object();
    for (const auto &entry : comments) {
        Json list = Json::array();
        for (const auto &comment : entry.comments)
            list.push_back(comment.toJson());
        json["comments"][toStdString(entry.anchor)] = std::move(list);
    }
    if (updatedAt)
        json["updated_at"] = toStdString(halvo_base::formatUtcIso(*updatedAt));
    return json;
}

DocumentViewState DocumentViewState::fromJson(const Json &json, const halvo_base::Clock &clock)
{
    DocumentViewState state;
    if (!json.is_object())
        return state;

    if (const auto version = json.find("schema_version"); version != json.end() && !version->is_null())
        state.schemaVersion = truncatedInt(*version, "schema_version");
    state.documentPath = textForm(json, "document_path");

    if (const auto range = json.find("last_visible_range");
        range != json.end() && range->is_array() && range->size() == 2) {
        const Json &first = (*range)[0];
        const Json &last = (*range)[1];
        if (!first.is_null() && !last.is_null())
            state.lastVisibleRange = std::pair(truncatedInt(first, "a visible range element"),
                                               truncatedInt(last, "a visible range element"));
        else if (!first.is_null())
            truncatedInt(first, "a visible range element");
        else if (!last.is_null())
            truncatedInt(last, "a visible range element");
    }

    if (const auto sections = json.find("selected_sections"); sections != json.end() && sections->is_array()) {
        for (const auto &item : *sections) {
            if (item.is_object())
                state.selectedSections.append(SelectedSection::fromJson(item));
        }
    }

    if (const auto comments = json.find("comments"); comments != json.end() && comments->is_object()) {
        for (auto it = comments->begin(); it != comments->end(); ++it) {
            if (!it.value().is_array())
                continue;
            AnchorComments entry{toQString(it.key()), {}};
            for (const auto &item : it.value()) {
                if (item.is_object())
                    entry.comments.append(DocComment::fromJson(item, clock));
            }
            state.comments.append(std::move(entry));
        }
    }

    state.updatedAt = readUtcTime(json, "updated_at");
    return state;
}

QString slugifyHeading(const QString &heading)
{
    static const std::pair<QChar, const char *> spelt[] = {
        {u'ä', "ae"}, {u'ö', "oe"}, {u'ü', "ue"}, {u'ß', "ss"}, {u'é', "e"}, {u'è', "e"}, {u'ê', "e"},
        {u'à', "a"},  {u'â', "a"},  {u'î', "i"},  {u'ô', "o"},  {u'û', "u"},
    };
    const QString lower = heading.toLower();
    QString slug;
    slug.reserve(lower.size());
    bool dash = false;
    for (const QChar c : lower) {
        const char *replacement = nullptr;
        for (const auto &[letter, text] : spelt) {
            if (c == letter) {
                replacement = text;
                break;
            }
        }
        if (replacement) {
            slug += QLatin1String(replacement);
            dash = false;
        } else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            slug += c;
            dash = false;
        } else if (!dash) {
            slug += u'-';
            dash = true;
        }
    }
    if (slug.startsWith(u'-'))
        slug.remove(0, 1);
    if (slug.endsWith(u'-'))
        slug.chop(1);
    return slug.isEmpty() ? QStringLiteral("section") : slug;
}

QString sanitiseDocumentPath(const QString &path)
{
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9._-]"));
    static const QRegularExpression underscores(QStringLiteral("_+"));

    QString key = path.trimmed();
    if (key.isEmpty())
        return QStringLiteral("unknown");
    key.replace(u'/', u'_').replace(u'\\', u'_').replace(QStringLiteral(".."), QStringLiteral("_"));
    key.replace(outside, QStringLiteral("_")).replace(underscores, QStringLiteral("_"));
    qsizetype start = 0;
    while (start < key.size() && (key.at(start) == u'.' || key.at(start) == u'_'))
        ++start;
    key = key.mid(start);
    if (key.isEmpty())
        return QStringLiteral("unknown");
    return key.left(240);
}

} // namespace halvo_pluggable_ui
