#include "halvo_base/text/count_text.h"

namespace halvo_base {

QString countText(qint64 count, QStringView singular, QStringView plural)
{
    QString text = QString::number(count);
    text += u' ';
    text += count == 1 ? singular : plural;
    return text;
}

} // namespace halvo_base
