#include "halvo_pwd_manager/models/password_entry.h"

#include "halvo_pwd_manager/crypto/crypto_errors.h"

namespace halvo_pwd_manager {

namespace {

VaultTime requireEntryTime(const Json &json, std::string_view key)
{
    const QString text = requireString(json, key);
    const auto time = VaultTime::parse(text);
    if (!time)
        throw PwdTypeError(u"\"%1\" is not a time stamp: %2"_qs.arg(QString::fromLatin1(key.data(), qsizetype(key.size())), text));
    return *time;
}

Json optionalText(const std::optional<QString> &value)
{
    return value ? Json(halvo_base::toStdString(*value)) : Json(nullptr);
}

} // namespace

PasswordEntry PasswordEntry::fromJson(const Json &json)
{
    requireJsonObject(json, "a vault entry");
    PasswordEntry entry;
    entry.id = requireString(json, "id");
    entry.title = requireString(json, "title");
    entry.username = optionalString(json, "username");
    entry.password = optionalString(json, "password");
    entry.url = optionalString(json, "url");
    entry.notes = optionalString(json, "notes");
    entry.createdAt = requireEntryTime(json, "createdAt");
    entry.updatedAt = requireEntryTime(json, "updatedAt");
    return entry;
}

Json PasswordEntry::toJson() const
{
    Json json = Json::object();
    json["id"] = halvo_base::toStdString(id);
    json["title"] = halvo_base::toStdString(title);
    json["username"] = optionalText(username);
    json["password"] = optionalText(password);
    json["url"] = optionalText(url);
    json["notes"] = optionalText(notes);
    json["createdAt"] = halvo_base::toStdString(createdAt.toString());
    json["updatedAt"] = halvo_base::toStdString(updatedAt.toString());
    return json;
}

} // namespace halvo_pwd_manager
