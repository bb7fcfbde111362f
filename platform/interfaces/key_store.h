#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace platform {

enum class KeyStoreStatus {
    Ok,
    NotFound,
    // No system key store answers; nothing is kept anywhere else.
    Unavailable,
    Error,
};

struct KeyStoreRead
{
    KeyStoreStatus status = KeyStoreStatus::NotFound;
    QString value;
};

// The system key store for secrets: sign-in token and choices, vault unlock
// entries, service keys.
class KeyStore
{
public:
    virtual ~KeyStore() = default;
    virtual QCoro::Task<KeyStoreRead> read(const QString &key) = 0;
    virtual QCoro::Task<KeyStoreStatus> write(const QString &key, const QString &value) = 0;
    virtual QCoro::Task<KeyStoreStatus> remove(const QString &key) = 0;
    // Calls begun and not answered yet: the program lets them finish before
    // it exits, so that a secret being written is kept.
    virtual int callsUnderway() const { return 0; }
};

} // namespace platform
