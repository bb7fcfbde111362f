#include "halvo_base/text/count_text.h"

namespace halvo_base {

QString countText(qint64 count, QStringView singular, QStringView plural)
{
    QString text = QString::number(count);
    text += u' ';
    text += count == 1 ? singular : plural;
    return text;
}

QString listCountText(qint64 count, QStringView singular, QStringView plural, bool everRead, bool loadFailed)
{
    if (!everRead || loadFailed)
        return {};
    return countText(count, singular, plural);
}

} // namespace halvo_base
