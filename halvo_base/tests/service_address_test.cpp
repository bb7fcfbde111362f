#include "halvo_base/net/service_address.h"

#include <gtest/gtest.h>

using namespace halvo_base;

TEST(ServiceAddress, TypedAddressesAreNormalisedOrRefused)
{
    struct Case
    {
        QString typed;
        std::optional<QString> saved;
    };
    const Case cases[] = {
        {u"vault.example.org/"_qs, u"https://vault.example.org"_qs},
        {u"  logs.example.org/ "_qs, u"https://logs.example.org"_qs},
        {u"  https://vault.example.org///  "_qs, u"https://vault.example.org"_qs},
        {u"http://10.0.0.5:8443/"_qs, u"http://10.0.0.5:8443"_qs},
        {u"http://10.0.0.5:8080///"_qs, u"http://10.0.0.5:8080"_qs},
        {u"https://vault.example.org/base/"_qs, u"https://vault.example.org/base"_qs},
        // A scheme in capitals is still the scheme, not a host named "http".
        {u"HTTP://vault.example.com:8443"_qs, u"http://vault.example.com:8443"_qs},
        {u"Https://logs.example.org/api/"_qs, u"https://logs.example.org/api"_qs},
        {u"hTTpS://vault.example.com"_qs, u"https://vault.example.com"_qs},
        // A query or fragment would swallow the path of every request.
        {u"https://vault.example.org/?x=1"_qs, std::nullopt},
        {u"vault.example.org#top"_qs, std::nullopt},
        {u"https://vault.example.org/api?"_qs, std::nullopt},
        // Other schemes are not services of ours.
        {u"ftp://vault.example.org"_qs, std::nullopt},
        {u"https://"_qs, std::nullopt},
        {u"HTTPS://"_qs, std::nullopt},
        {u"   "_qs, std::nullopt},
        {QString(), std::nullopt},
        // A host and its port are no scheme.
        {u"localhost:8080/"_qs, u"https://localhost:8080"_qs},
        {u"vault.example.org:8443/api"_qs, u"https://vault.example.org:8443/api"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizeTypedServiceAddress(c.typed), c.saved) << c.typed.toStdString();
}

// A scheme typed wrong would otherwise become a host named after it
// ("https://https:/vault.example.com"), which the address checks take for a
// proper https server.
TEST(ServiceAddress, MalformedSchemesAreRefusedWithAReason)
{
    struct Case
    {
        QString typed;
        QString reasonPart;
    };
    const Case cases[] = {
        {u"https:/vault.example.com"_qs, u"://"_qs},
        {u"http:/vault.example.com"_qs, u"://"_qs},
        {u"HTTPS:/vault.example.com"_qs, u"://"_qs},
        {u"https:vault.example.com"_qs, u"://"_qs},
        {u"https:\\\\vault.example.com"_qs, u"://"_qs},
        {u"https//vault.example.com"_qs, u"scheme"_qs},
        {u"http//vault.example.com"_qs, u"scheme"_qs},
        {u"http:8080"_qs, u"scheme"_qs},
        {u"https://https://vault.example.com"_qs, u"scheme"_qs},
        {u"javascript:alert(1)"_qs, u"https://"_qs},
        {u"mailto:ops@example.com"_qs, u"https://"_qs},
        {u"https:///vault.example.com"_qs, u"host"_qs},
    };
    for (const TypedAddressKind kind : {TypedAddressKind::Service, TypedAddressKind::Page}) {
        for (const Case &c : cases) {
            const TypedAddress read = checkTypedAddress(c.typed, kind);
            EXPECT_EQ(read.address, std::nullopt) << c.typed.toStdString();
            EXPECT_TRUE(read.error.contains(c.reasonPart)) << c.typed.toStdString() << ": " << read.error.toStdString();
        }
    }
}

// What stands before "@" is a user part, not the host: the field would read
// vault.example.com while the vault's e-mail and key hash went to
// evil.example.
TEST(ServiceAddress, AnAddressWithAUserPartIsRefusedNamingItsRealHost)
{
    const struct
    {
        QString typed;
        QString host;
    } cases[] = {
        {u"https://vault.example.com@evil.example"_qs, u"evil.example"_qs},
        {u"vault.example.com@evil.example/api"_qs, u"evil.example"_qs},
        {u"https://ops:secret@vault.example.com"_qs, u"vault.example.com"_qs},
        {u"https://ops@vault.example.com:8443"_qs, u"vault.example.com"_qs},
        {u"https://@evil.example"_qs, u"evil.example"_qs},
    };
    for (const TypedAddressKind kind : {TypedAddressKind::Service, TypedAddressKind::Page}) {
        for (const auto &c : cases) {
            const TypedAddress read = checkTypedAddress(c.typed, kind);
            EXPECT_EQ(read.address, std::nullopt) << c.typed.toStdString();
            EXPECT_TRUE(read.error.contains(u"user name"_qs) && read.error.contains(c.host))
                << c.typed.toStdString() << ": " << read.error.toStdString();
        }
    }
    // An "@" in the path is no user part.
    EXPECT_EQ(normalizeTypedServiceAddress(u"https://vault.example.com/team@ops"_qs),
              u"https://vault.example.com/team@ops"_qs);
    // Nor one in a page's query or fragment; a user part before them still is.
    const struct
    {
        QString typed;
        std::optional<QString> taken;
    } pages[] = {
        {u"https://example.org?invite=anna@example.org"_qs, u"https://example.org?invite=anna@example.org"_qs},
        {u"https://example.org#@top"_qs, u"https://example.org#@top"_qs},
        {u"example.org?to=ops@example.org#a@b"_qs, u"https://example.org?to=ops@example.org#a@b"_qs},
        {u"https://ops@evil.example?to=a@b"_qs, std::nullopt},
        {u"https://ops@evil.example#top"_qs, std::nullopt},
    };
    for (const auto &c : pages)
        EXPECT_EQ(checkTypedAddress(c.typed, TypedAddressKind::Page).address, c.taken) << c.typed.toStdString();
}

TEST(ServiceAddress, PagesKeepTheirQueryAndSlash)
{
    EXPECT_EQ(checkTypedAddress(u"HTTP://site.example/a/?q=1#top"_qs, TypedAddressKind::Page).address,
              u"http://site.example/a/?q=1#top"_qs);
    EXPECT_EQ(checkTypedAddress(u" site.example/ "_qs, TypedAddressKind::Page).address, u"https://site.example/"_qs);
}

TEST(ServiceAddress, PlainHttpAndWhereItMayGo)
{
    struct Case
    {
        QString address;
        bool plain;
        bool safe;
    };
    const Case cases[] = {
        {u"https://vault.example.org"_qs, false, true},
        {u"http://vault.example.org"_qs, true, false},
        {u"HTTP://vault.example.org"_qs, true, false},
        {u" http://10.0.0.5:8443"_qs, true, false},
        {u"http://localhost:8080"_qs, true, true},
        {u"http://127.0.0.1:8080"_qs, true, true},
        {u"http://[::1]:8080"_qs, true, true},
        {u"http://127.0.0.1.example.org"_qs, true, false},
        {u"vault.example.org"_qs, false, true},
        // Made of a scheme typed wrong: no proper host, never safe.
        {u"https://https:/vault.example.com"_qs, false, false},
        {u"https://http:/vault.example.com"_qs, false, false},
        {u"https://https//vault.example.com"_qs, false, false},
        {u"https://"_qs, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isPlainHttpAddress(c.address), c.plain) << c.address.toStdString();
        EXPECT_EQ(isSafeServiceAddress(c.address), c.safe) << c.address.toStdString();
    }
}

TEST(ServiceAddress, CredentialsGoOnlyWhereTheRuleAllows)
{
    const QString what = u"the key"_qs;
    EXPECT_EQ(credentialAddressRefusal(u"https://logs.example.org"_qs, false, what), std::nullopt);
    EXPECT_EQ(credentialAddressRefusal(u"http://127.0.0.1:9000"_qs, false, what), std::nullopt);
    EXPECT_EQ(credentialAddressRefusal(u"http://logs.example.org"_qs, true, what), std::nullopt);
    const std::optional<QString> plain = credentialAddressRefusal(u"http://logs.example.org"_qs, false, what);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->contains(u"allow_insecure_http"_qs) && plain->contains(what)) << plain->toStdString();
    // The installation's leave for plain http is no leave for a host named "https".
    for (const bool allow : {false, true})
        EXPECT_NE(credentialAddressRefusal(u"https://https:/logs.example.org"_qs, allow, what), std::nullopt);
}
