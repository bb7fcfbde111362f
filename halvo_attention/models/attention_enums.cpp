/*
 * Converts the attention enums to and from their wire texts, and to names for logs. Each enum is
 * backed by a constant table whose rows stand in enumerator order, and small templates look a row
 * up by index or by wire text. A macro makes the three public functions of an enum from its table.
 * A new enumerator needs its row at the same position, since a differing order gives wrong texts
 * without an error.
 */
#include "halvo_attention/models/attention_enums.h"

#include <array>
#include <utility>

namespace halvo_attention {

AttentionFormatException::AttentionFormatException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

struct AttentionEnumMember
{
    const char16_t *name; // the member's name in code
    const char16_t *wire; // its text on the wire
};

// The sizes are written out: a row too many does not compile, but a row too few leaves null
// pointers at the end of the table.
constexpr std::array<AttentionEnumMember, 5> kUrgencyMembers{{{u"passive", u"passive"},
                                                              {u"normal", u"normal"},
                                                              {u"important", u"important"},
                                                              {u"urgent", u"urgent"},
                                                              {u"critical", u"critical"}}};
constexpr std::array<AttentionEnumMember, 4> kImportanceMembers{
    {{u"low", u"low"}, {u"medium", u"medium"}, {u"high", u"high"}, {u"strategic", u"strategic"}}};
constexpr std::array<AttentionEnumMember, 5> kStatusMembers{{{u"open", u"open"},
                                                             {u"acknowledged", u"acknowledged"},
                                                             {u"snoozed", u"snoozed"},
                                                             {u"resolved", u"resolved"},
                                                             {u"archived", u"archived"}}};
constexpr std::array<AttentionEnumMember, 4> kBodyFormatMembers{
    {{u"plain", u"plain"}, {u"markdown", u"markdown"}, {u"html", u"html"}, {u"json", u"json"}}};
// Serves both SenderType and RecipientType, which list the same members in the same order; a
// member added to one of them alone calls for separate tables.
constexpr std::array<AttentionEnumMember, 3> kPartyMembers{
    {{u"human", u"human"}, {u"agent", u"agent"}, {u"service", u"service"}}};
// Code name and wire text differ here: voipCall has value 5, and row 5 gives "voip_call" on the
// wire but "DeliveryChannel.voipCall" in logs.
constexpr std::array<AttentionEnumMember, 9> kChannelMembers{{{u"inApp", u"in_app"},
                                                              {u"push", u"push"},
                                                              {u"email", u"email"},
                                                              {u"sms", u"sms"},
                                                              {u"webhook", u"webhook"},
                                                              {u"voipCall", u"voip_call"},
                                                              {u"spokenAlert", u"spoken_alert"},
                                                              {u"googleDocDigest", u"google_doc_digest"},
                                                              {u"pdfDigest", u"pdf_digest"}}};

// at() checks the index, so a value outside the enum throws std::out_of_range.
template <typename E, std::size_t N>
QString wireOf(const std::array<AttentionEnumMember, N> &members, E value)
{
    return QString::fromUtf16(members.at(std::size_t(value)).wire);
}

template <typename E, std::size_t N>
QString nameOf(const char *enumName, const std::array<AttentionEnumMember, N> &members, E value)
{
    return QString::fromLatin1(enumName) + u'.' + QString::fromUtf16(members.at(std::size_t(value)).name);
}

// Casts the index of the matching row back to the enum: "urgent" matches row 3 and gives
// UrgencyLevel::urgent, while "Urgent" matches no row and throws.
template <typename E, std::size_t N>
E memberOf(const char *enumName, const std::array<AttentionEnumMember, N> &members, const QString &text)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (text == QString::fromUtf16(members[i].wire))
            return E(i);
    }
    throw AttentionFormatException(u"%1: no matching element for \"%2\""_qs.arg(QString::fromLatin1(enumName), text));
}

} // namespace

// The expansions stand outside the unnamed namespace, because the functions need external linkage
// to match the header's declarations.
#define HALVO_ATTENTION_ENUM_DEFINITIONS(Enum, members)                                                                \
    QString toJson(Enum value) { return wireOf(members, value); }                                                      \
    Enum Enum##FromJson(const QString &text) { return memberOf<Enum>(#Enum, members, text); }                         \
    QString toString(Enum value) { return nameOf(#Enum, members, value); }

HALVO_ATTENTION_ENUM_DEFINITIONS(UrgencyLevel, kUrgencyMembers)
HALVO_ATTENTION_ENUM_DEFINITIONS(ImportanceLevel, kImportanceMembers)
HALVO_ATTENTION_ENUM_DEFINITIONS(ItemStatus, kStatusMembers)
HALVO_ATTENTION_ENUM_DEFINITIONS(BodyFormat, kBodyFormatMembers)
HALVO_ATTENTION_ENUM_DEFINITIONS(SenderType, kPartyMembers)
HALVO_ATTENTION_ENUM_DEFINITIONS(RecipientType, kPartyMembers)
HALVO_ATTENTION_ENUM_DEFINITIONS(DeliveryChannel, kChannelMembers)

#undef HALVO_ATTENTION_ENUM_DEFINITIONS

} // namespace halvo_attention
