#pragma once

#include <QString>

#include <stdexcept>

namespace halvo_pwd_manager {

// A text, key or answer of the wrong form: bad base64, a vault text too short,
// plaintext that is not UTF-8, a malformed public key.
class PwdFormatError : public std::runtime_error
{
public:
    explicit PwdFormatError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// A JSON value that is missing where it is required, or of the wrong type.
class PwdTypeError : public std::runtime_error
{
public:
    explicit PwdTypeError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// The authentication tag did not match: a wrong key or changed bytes.
class PwdAuthenticationError : public std::runtime_error
{
public:
    explicit PwdAuthenticationError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// A failure of the cryptography library itself (out of memory and the like).
class PwdCryptoError : public std::runtime_error
{
public:
    explicit PwdCryptoError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// The text form of any failure: an exception's message, as the vault shows it.
QString errorText(const std::exception &error);

} // namespace halvo_pwd_manager
