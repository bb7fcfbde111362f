#pragma once

#include "platform/net/failure_words.h"

#include <QString>

#include <stdexcept>

namespace halvo_pwd_manager {

// The vault's own errors: what() is the detail for the log, the words
// those of their kind.

// A text, key or answer of the wrong form: bad base64, a vault text too short,
// plaintext that is not UTF-8, a malformed public key.
class PwdFormatError : public platform::WordedError
{
public:
    explicit PwdFormatError(const QString &message)
        : WordedError(message.toStdString(), {u"Die Daten des Tresors haben eine unerwartete Form."_qs,
                                              u"The vault data is not in the expected form."_qs})
    {
    }
    // One whose message is written for the user: its words.
    PwdFormatError(const QString &message, platform::Words words)
        : WordedError(message.toStdString(), std::move(words))
    {
    }
};

// A JSON value that is missing where it is required, or of the wrong type.
class PwdTypeError : public platform::WordedError
{
public:
    explicit PwdTypeError(const QString &message)
        : WordedError(message.toStdString(), {u"Der Tresor-Dienst hat eine unerwartete Antwort geschickt."_qs,
                                              u"The vault service sent an unexpected answer."_qs})
    {
    }
};

// The authentication tag did not match: a wrong key or changed bytes.
class PwdAuthenticationError : public platform::WordedError
{
public:
    explicit PwdAuthenticationError(const QString &message)
        : WordedError(message.toStdString(), {u"Der Tresor liess sich nicht öffnen: Das Passwort stimmt nicht oder die Daten sind beschädigt."_qs,
                                              u"The vault could not be opened: the password is wrong or its data is damaged."_qs})
    {
    }
};

// A failure of the cryptography library itself (out of memory and the like).
class PwdCryptoError : public platform::WordedError
{
public:
    explicit PwdCryptoError(const QString &message)
        : WordedError(message.toStdString(), {u"Die Verschlüsselung ist fehlgeschlagen."_qs,
                                              u"The encryption failed."_qs})
    {
    }
};

// The text form of any failure: an exception's message, for the log and for
// the detail of another error; never what a screen shows.
QString errorText(const std::exception &error);

// What the vault's screens show for a failure, in English as they speak:
// `what` failed, then the error's words (the service's reason where it gave
// one). Logs the failure under `source` first.
QString shownPwdFailure(const std::exception &error, const QString &source, const QString &what = {});

} // namespace halvo_pwd_manager
