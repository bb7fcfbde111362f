#pragma once

#include <QByteArray>
#include <QString>

namespace halvo_base {

// Overwrites a secret's characters and empties the string.
//
// A QString or QByteArray shares its buffer with its copies (implicit
// sharing), and QString::fill or QByteArray::fill on a shared one detaches
// first: it overwrites a fresh copy and leaves the secret where it was.
// These overwrite the buffer itself, in place, when this is its only
// holder; a buffer that others still hold is left to them (overwriting it
// would change their text under them) and only this reference is dropped,
// so the last holder that wipes overwrites it. Text in Qt's read-only
// literal data is never written. The emptied string keeps its allocation.
void wipeText(QString &text);
void wipeBytes(QByteArray &bytes);

// Wipes a secret when the scope that holds it ends.
class TextWipeGuard
{
public:
    explicit TextWipeGuard(QString &text)
        : m_text(text)
    {
    }
    ~TextWipeGuard() { wipeText(m_text); }
    TextWipeGuard(const TextWipeGuard &) = delete;
    TextWipeGuard &operator=(const TextWipeGuard &) = delete;

private:
    QString &m_text;
};

} // namespace halvo_base
