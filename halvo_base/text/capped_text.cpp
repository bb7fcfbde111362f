#include "halvo_base/text/capped_text.h"

namespace halvo_base {

QString cappedText(const QString &text, qsizetype maxChars)
{
    if (maxChars < 0 || text.size() <= maxChars)
        return text;
    qsizetype cut = maxChars;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("… (%1 more characters)").arg(text.size() - cut);
}

} // namespace halvo_base
