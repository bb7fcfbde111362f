#pragma once

#include "halvo_base/json/json_reader.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace chat_test_admin {

// One test definition of the chat-test service: what to test, in which
// language and chat modes.
struct TestDefinition
{
    QString id;
    QString title;
    std::optional<QString> description;
    std::optional<QString> contentId;
    QString language = u"de-CH"_qs;
    QStringList targetChatModes;
    std::optional<QString> projectDescriptionDetectionMode;
    std::optional<QString> voiceInputMode;
    std::optional<QString> coverageIntent;
    std::optional<QString> notes;
    QStringList tags;
    QString createdAt;
    QString updatedAt;

    // Throws ChatTestFormatException when a required field is missing, null
    // or mistyped, or an optional one is mistyped. "target_chat_modes" and
    // "tags" read as empty lists unless they are arrays.
    static TestDefinition fromJson(const halvo_base::Json &json);
    // The fields the service lets a client set, without "id", "created_at"
    // and "updated_at".
    halvo_base::Json toJson() const;

    bool operator==(const TestDefinition &) const = default;
};

} // namespace chat_test_admin
