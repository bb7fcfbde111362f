#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace halvo_attention {

// An answer of the attention service that cannot be read: not JSON, not an
// object, a required key missing or null, a value of the wrong type, an enum
// text that names no member, a time that is not ISO 8601. Reading fails as a
// whole; no partial record or list is returned.
class AttentionFormatException : public std::runtime_error
{
public:
    explicit AttentionFormatException(const QString &message);
};

// The members are in their wire order; the colour and label tables of the
// views follow it.
enum class UrgencyLevel { passive, normal, important, urgent, critical };
enum class ImportanceLevel { low, medium, high, strategic };
enum class ItemStatus { open, acknowledged, snoozed, resolved, archived };
enum class BodyFormat { plain, markdown, html, json };
enum class SenderType { human, agent, service };
enum class RecipientType { human, agent, service };
enum class DeliveryChannel { inApp, push, email, sms, webhook, voipCall, spokenAlert, googleDocDigest, pdfDigest };

// Wire texts: lower case, compared exactly. `fromJson` throws
// AttentionFormatException for a text that names no member.
#define HALVO_ATTENTION_ENUM_FUNCTIONS(Enum)                                                                           \
    QString toJson(Enum value);                                                                                        \
    Enum Enum##FromJson(const QString &text);                                                                          \
    /* "Enum.member", for logs. */                                                                                     \
    QString toString(Enum value);

HALVO_ATTENTION_ENUM_FUNCTIONS(UrgencyLevel)
HALVO_ATTENTION_ENUM_FUNCTIONS(ImportanceLevel)
HALVO_ATTENTION_ENUM_FUNCTIONS(ItemStatus)
HALVO_ATTENTION_ENUM_FUNCTIONS(BodyFormat)
HALVO_ATTENTION_ENUM_FUNCTIONS(SenderType)
HALVO_ATTENTION_ENUM_FUNCTIONS(RecipientType)
HALVO_ATTENTION_ENUM_FUNCTIONS(DeliveryChannel)

#undef HALVO_ATTENTION_ENUM_FUNCTIONS

// Reads an enum by its type: enumFromJson<UrgencyLevel>(u"critical").
template <typename E>
E enumFromJson(const QString &text);
template <> inline UrgencyLevel enumFromJson<UrgencyLevel>(const QString &t) { return UrgencyLevelFromJson(t); }
template <> inline ImportanceLevel enumFromJson<ImportanceLevel>(const QString &t) { return ImportanceLevelFromJson(t); }
template <> inline ItemStatus enumFromJson<ItemStatus>(const QString &t) { return ItemStatusFromJson(t); }
template <> inline BodyFormat enumFromJson<BodyFormat>(const QString &t) { return BodyFormatFromJson(t); }
template <> inline SenderType enumFromJson<SenderType>(const QString &t) { return SenderTypeFromJson(t); }
template <> inline RecipientType enumFromJson<RecipientType>(const QString &t) { return RecipientTypeFromJson(t); }
template <> inline DeliveryChannel enumFromJson<DeliveryChannel>(const QString &t) { return DeliveryChannelFromJson(t); }

} // namespace halvo_attention
