#pragma once

#include "halvo_pwd_manager/models/strict_json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace halvo_pwd_manager {

// The type of one field of a structured entry, with its wire name.
class FieldType
{
public:
    enum Value {
        identifier,
        username,
        password,
        apiKey,
        oauthClient,
        oauthToken,
        sshPrivateKey,
        certificate,
        connectionString,
        recoveryCodes,
        totpSeed,
        note,
    };

    FieldType(Value value = note)
        : m_value(value)
    {
    }
    // The member whose wire name matches; any other text (the empty one
    // too) is `note`.
    static FieldType fromWire(const QString &wire);

    Value value() const { return m_value; }
    QString wireName() const;
    // "FieldType.apiKey"
    QString toString() const;
    bool operator==(const FieldType &other) const = default;
    bool operator==(Value other) const { return m_value == other; }

private:
    Value m_value;
};

// One field of a structured entry. A secret value arrives as a vault text
// under the vault's encryption key.
struct EntryField
{
    QString id;
    QString entryId;
    QString name;
    FieldType type;
    bool isSecret = false;
    std::optional<QString> encryptedValue;
    std::optional<QString> plainValue;
    QStringList scopes;
    std::optional<qint64> rotateAfterDays;

    // Strict: "id", "entryId", "name" and "type" required; the other keys
    // checked for their type; time stamps never fail.
    static EntryField fromJson(const Json &json);
};

// A structured entry as the vault service sends it (read-only here).
struct EntryV2
{
    QString id;
    QString userId;
    QString title;
    std::optional<QString> description;
    QStringList tags;
    std::optional<qint64> schemaVersion;
    QDateTime createdAt; // missing or unparseable: the time of reading, UTC
    QDateTime updatedAt;
    QList<EntryField> fields;

    static EntryV2 fromJson(const Json &json);
};

// A time stamp read leniently: a string that does not parse, or none, is
// the current time in UTC; a present value that is no string fails.
QDateTime readLenientTime(const Json &json, std::string_view key);

} // namespace halvo_pwd_manager
