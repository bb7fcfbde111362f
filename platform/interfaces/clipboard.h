#pragma once

#include <QString>

namespace platform {

class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
    // The text marked as a secret ("x-kde-passwordManagerHint" = "secret"),
    // so that clipboard managers keep it out of their history.
    virtual void setSecretText(const QString &text) = 0;
};

} // namespace platform
