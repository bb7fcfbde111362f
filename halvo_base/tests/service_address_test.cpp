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
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizeTypedServiceAddress(c.typed), c.saved) << c.typed.toStdString();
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
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isPlainHttpAddress(c.address), c.plain) << c.address.toStdString();
        EXPECT_EQ(isSafeServiceAddress(c.address), c.safe) << c.address.toStdString();
    }
}
