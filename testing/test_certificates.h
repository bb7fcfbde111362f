#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace testing {

// A certificate authority made afresh by the test (OpenSSL, EC P-256, valid
// for a day) and one server certificate it signs for "localhost" and
// 127.0.0.1; nothing is read from disk or downloaded.
struct TestCertificates
{
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;

    static TestCertificates make();
    // The server side of a loopback TLS service.
    QSslConfiguration serverConfiguration() const;
};

} // namespace testing
