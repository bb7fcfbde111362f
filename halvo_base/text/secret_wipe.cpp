#include "halvo_base/text/secret_wipe.h"

#include <string.h>

namespace halvo_base {

void wipeText(QString &text)
{
    auto &data = text.data_ptr();
    if (data.isMutable() && !data.isShared() && !text.isEmpty())
        explicit_bzero(data.data(), std::size_t(text.size()) * sizeof(QChar));
    if (data.isShared())
        text = QString();
    else
        text.resize(0);
}

void wipeBytes(QByteArray &bytes)
{
    auto &data = bytes.data_ptr();
    if (data.isMutable() && !data.isShared() && !bytes.isEmpty())
        explicit_bzero(data.data(), std::size_t(bytes.size()));
    if (data.isShared())
        bytes = QByteArray();
    else
        bytes.resize(0);
}

} // namespace halvo_base
