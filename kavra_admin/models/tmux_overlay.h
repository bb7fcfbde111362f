#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QString>

#include <optional>

namespace kavra_admin {

// One question-overlay slot of a terminal pane as the client keeps it.
struct TmuxOverlayContent
{
    QString title;
    QString markdown;
    // The version of the slot's content: new content comes with a new etag.
    QString etag;
    QString slotId;

    // One item of the pane's overlay list. A missing or null member takes
    // its default ("main" for the slot, else empty); a member of any other
    // type than text fails with std::runtime_error, as does an item that is
    // not an object.
    static TmuxOverlayContent fromListItem(const halvo_base::Json &item);

    bool operator==(const TmuxOverlayContent &) const = default;
};

struct OverlayOption
{
    QString label;
    // Empty when the option has none.
    QString description;

    bool operator==(const OverlayOption &) const = default;
};

struct OverlayQuestion
{
    std::optional<qint64> number;
    QString title;
    QString body;
    QList<OverlayOption> options;

    bool operator==(const OverlayQuestion &) const = default;
};

// An overlay document: the markdown before the first question heading, then
// the questions.
struct ParsedOverlay
{
    QString markdown;
    QList<OverlayQuestion> questions;
};

// Reads the overlay format the agents write: an optional preamble, then
// questions under "## " headings ("## 3. Title" numbers a question), each
// with an optional body and checkbox options "- [ ] Label — description"
// (an em dash or a hyphen between spaces). A "---" closing a body is dropped.
// Never fails: any text gives a result.
ParsedOverlay parseOverlayMarkdown(const QString &markdown);

// Bold, italic and inline-code marks removed, keeping their text.
QString stripOverlayMarkdown(const QString &text);

// What the overlay sheet types into the agent's pane for a question.
// The answer line: "<number>: <answer>", or the answer alone.
QString overlayAnswerLine(const OverlayQuestion &question, const QString &answer);
// The one-line request to re-publish the slot with the question expanded.
QString overlayClarifyRequest(const QString &slotId, const OverlayQuestion &question);
// The one-line request to publish a new overlay with next steps.
QString overlayNextStepsRequest(const QString &slotId, const OverlayQuestion &question);

} // namespace kavra_admin
