#pragma once

#include <QString>
#include <QStringView>

namespace kavra_admin {

// Whether a line of pane text is a horizontal rule: trimmed, at least ten
// UTF-16 code units, and nothing but tabs, spaces and dash-like characters
// (- = _ — ─ ━ ═).
bool isHorizontalRule(QStringView line);

// What of a pane capture is worth showing: the trailing filler lines (lines
// without an ASCII letter or digit) go, and when one of the last ten remaining
// lines is a rule, everything from the first such rule on goes too, with the
// filler directly above it. That rule is the top edge of the input box an
// agent's terminal draws at its bottom.
QString trimTrailingFiller(const QString &text);

// The exchange folder's sub-path for files uploaded from a pane:
// "tmux/<machine>/<session>/<window>". The names come from the server, so
// each stays one folder: "/" and "\\" within a name become "_", and a name
// that is "." or ".." becomes "_".
QString exchangeUploadSubPath(const QString &machine, const QString &session, const QString &window);

} // namespace kavra_admin
