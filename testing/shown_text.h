#pragma once

#include <QString>
#include <QStringList>

namespace testing {

// What a failure shown to the user may not read like. Each finding names its
// rule and the text it was found in.

// Text that belongs in the log and the details for support: an exception's
// or a class's name, "::", a function's name, "returned null", a request
// line, a file path, an address, or one of Qt's own error texts (a reply's, a file's, an
// image reader's).
QStringList internalTextIn(const QStringList &shown);

// Words of the other language than the page's: German words (umlauts, the
// common words of a German sentence) on an English page, English ones on a
// German page.
QStringList otherLanguageIn(const QStringList &shown, bool pageIsEnglish);

} // namespace testing
