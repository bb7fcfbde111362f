#pragma once

#include <QString>

namespace testing {

class FakeHttpService;
class FakeVaultService;

// What the web-page capture opens in the stand-in: a small page of posts
// under "/capture-demo" on `site`; answers its address.
QString seedStandInCapturePage(FakeHttpService &site);

// Structured entries of the demo vault account, with plain fields and
// secrets sealed under the account's key (derived from `password`), for the
// vault picker of the web-page capture.
void seedStandInVaultEntries(FakeVaultService &vault, const QString &email, const QString &password,
                             int iterations);

} // namespace testing
