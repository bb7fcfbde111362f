/*
 * Fills two fakes with demo data. The HTTP fake gets two German pages that link to each other; the
 * vault fake gets one account's entries in two forms. Structured entries go in one at a time, with
 * each secret field sealed by itself, while the listed entries are gathered into one vault that is
 * encrypted as a whole. Both forms use the single key derived from the password, so that key has
 * to outlive the last encryption before it is disposed.
 */
#include "testing/stand_in/stand_in_settings.h"

#include "halvo_pwd_manager/crypto/crypto_service.h"
#include "halvo_pwd_manager/models/vault.h"
#include "halvo_pwd_manager/models/vault_time.h"
#include "testing/fake_http_service.h"
#include "testing/fake_vault_service.h"

#include <QDateTime>

#include <tuple>

namespace testing {

namespace {

// The "Weiterlesen" link must stay equal to the second path registered in seedStandInCapturePage.
// The umlauts and the dash are UTF-8, as both the meta tag and the header set by htmlPage declare.
const char kCapturePage[] = R"HTML(<!DOCTYPE html>
<html lang="de"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Stand-in Feed</title>
<style>
 body { font-family: sans-serif; margin: 0; background: #f3f4f6; color: #111827; }
 header { background: #36618e; color: white; padding: 14px 18px; font-size: 20px; font-weight: 600; }
 article { background: white; margin: 12px; padding: 14px 16px; border-radius: 12px; box-shadow: 0 1px 2px #0002; }
 .who { font-weight: 600; } .when { color: #6b7280; font-size: 13px; }
 a { color: #36618e; }
</style></head><body>
<header>Stand-in Feed</header>
<article><div class="who">Halvo Team</div><div class="when">vor 5 Minuten</div>
<p>Neue Version des Coordinators ist live. Alle Tenants sind synchronisiert.</p>
<a href="/capture-demo/post-2">Weiterlesen</a></article>
<article><div class="who">Fleet Ops</div><div class="when">vor 1 Stunde</div>
<p>Wartungsfenster heute Nacht 02:00–03:00 UTC für die Build-Maschinen.</p></article>
<article><div class="who">Demo Operator</div><div class="when">gestern</div>
<p>Screenshot-Capture funktioniert auch offline gegen den Stand-in.</p></article>
</body></html>
)HTML";

const char kCapturePost[] = R"HTML(<!DOCTYPE html>
<html lang="de"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"><title>Beitrag</title>
<style> body { font-family: sans-serif; margin: 16px; } </style></head><body>
<h2>Neue Version des Coordinators</h2>
<p>Der Coordinator verteilt Aufgaben jetzt schneller an die Worker. Details im Changelog.</p>
<p><a href="/capture-demo">Zurück zum Feed</a></p>
</body></html>
)HTML";

// The length is taken from the terminating zero, so a page must not contain a zero byte.
ScriptedReply htmlPage(const char *html)
{
    ScriptedReply reply;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
    reply.body = QByteArray(html);
    return reply;
}

} // namespace

QString seedStandInCapturePage(FakeHttpService &site)
{
    site.on(u"GET"_qs, u"/capture-demo"_qs, htmlPage(kCapturePage));
    site.on(u"GET"_qs, u"/capture-demo/post-2"_qs, htmlPage(kCapturePost));
    // Built from the service's own base URL, so the address follows whatever host and port it has.
    // A base path such as "/x/" is cut to "/x" first, which keeps the joined path at a single
    // slash.
    return site.baseUrl().toString(QUrl::StripTrailingSlash) + u"/capture-demo"_qs;
}

void seedStandInVaultEntries(FakeVaultService &vault, const QString &email, const QString &password, int iterations)
{
    using Json = FakeVaultService::Json;
    // The salt comes from the account in the fake, and `iterations` must be the count the reader
    // of the vault derives with; a different password, salt or count gives another key, which
    // opens neither the fields nor the vault.
    const halvo_pwd_manager::DerivedKeysPtr keys =
        halvo_pwd_manager::CryptoService::deriveKeys(password, vault.salt(email), iterations);
    halvo_pwd_manager::CryptoService crypto;
    // Reads the key at each call, so it may be used only while `keys` has not been disposed.
    const auto seal = [&](const QString &text) { return crypto.encrypt(keys->encryptionKey(), text).toStdString(); };
    // The id joins entry and field name: "sv-mail" and "host" give "sv-mail-host", so names must
    // differ within an entry. Callers fill just one of the two values: a secret has
    // `encryptedValue` and a null `plainValue`, a plain field the reverse.
    const auto field = [](const std::string &entryId, const char *name, const char *type, bool secret,
                          Json encrypted, Json plain) {
        return Json{{"id", entryId + "-" + name}, {"entryId", entryId}, {"name", name},        {"type", type},
                    {"isSecret", secret},        {"encryptedValue", encrypted}, {"plainValue", plain}};
    };
    vault.addEntryV2(email, Json{{"id", "sv-social"},
                                 {"userId", "demo"},
                                 {"title", "Stand-in Feed"},
                                 {"fields", Json::array({field("sv-social", "username", "username", false, nullptr,
                                                               "demo.operator"),
                                                         field("sv-social", "password", "password", true,
                                                               seal(u"feed-Demo-2026!"_qs), nullptr)})}});
    // Here name and type differ ("host" is an "identifier", "user" a "username"), so a lookup by
    // type and one by name give different results.
    vault.addEntryV2(email, Json{{"id", "sv-mail"},
                                 {"userId", "demo"},
                                 {"title", "mail server"},
                                 {"fields", Json::array({field("sv-mail", "host", "identifier", false, nullptr,
                                                               "mail.halvo.example"),
                                                         field("sv-mail", "user", "username", false, nullptr,
                                                               "demo@halvo.example"),
                                                         field("sv-mail", "password", "password", true,
                                                               seal(u"mail-Secret-42"_qs), nullptr)})}});
    // An entry without fields; Json::array() makes the list an empty array rather than null.
    vault.addEntryV2(email, Json{{"id", "sv-note"}, {"userId", "demo"}, {"title", ""}, {"fields", Json::array()}});
    // The entries the vaults' page lists once the vault is open.
    QList<halvo_pwd_manager::PasswordEntry> listed;
    // The braced list needs one common element type, which holds because each tuple is made of
    // four C strings.
    for (const auto &[id, title, user, url] :
         {std::tuple{"4f1c0d2e9a8b47c6b5d4e3f2a1b0c9d8", "Router", "admin", "https://router.halvo.example"},
          std::tuple{"7a6b5c4d3e2f41a0b9c8d7e6f5a4b3c2", "Build server", "ci", "https://ci.halvo.example"}}) {
        halvo_pwd_manager::PasswordEntry entry;
        entry.id = QString::fromLatin1(id);
        entry.title = QString::fromLatin1(title);
        entry.username = QString::fromLatin1(user);
        entry.url = QString::fromLatin1(url);
        // One clock reading serves both times, so an entry counts as unchanged since it was
        // created.
        entry.createdAt = entry.updatedAt =
            halvo_pwd_manager::VaultTime::fromDateTime(QDateTime::currentDateTimeUtc().addDays(-12));
        listed << entry;
    }
    // Sealed under the same key as the single fields, so one password opens both forms.
    vault.setVault(email, halvo_pwd_manager::Vault{listed, 0}.encrypt(crypto, keys->encryptionKey()), 1);
    // Anything that still encrypts with this key has to stand above this line.
    keys->dispose();
}

} // namespace testing
