#pragma once

#include <QByteArray>
#include <QString>

class QObject;

namespace testing {

class FakeCoordinatorService;

// The coordinator's outbox of "talvik" (a report, a blocker and a question
// with a section of every kind, its form schema) and two agent activation
// requests waiting for a decision.
void seedAgentInbox(FakeCoordinatorService &coordinator);

// The worker queue (three workers, one idle) and the operator's recent
// activity: entries of every source, two repeated submissions, attachments
// (pictures of the exchange folder and a file) and a feedback text.
void seedAgentActivity(FakeCoordinatorService &coordinator);
// The screen agent's session "coordination-tarvek-olund": a markdown
// document, a PDF of several pages and a PNG pinned into its chat, two
// preview listeners with pages of their own on loopback (servers owned by
// `owner`) and its terminal session on "talvik".
void seedScreenAgent(FakeCoordinatorService &coordinator, QObject *owner);
// The user `userId`'s own view of the screen agent's markdown document: two
// comments on one of its sections.
void seedScreenAgentComments(FakeCoordinatorService &coordinator, const QString &userId);
// The Goals page's chat of the user `userId`: an answer of the coordinator
// with a picture attached (a file of the exchange folder).
void seedGoalsChat(FakeCoordinatorService &coordinator, const QString &userId);

// A real PDF document of `pages` pages, each with its number in large
// letters and, with `noiseSide`, a picture of that many pixels square that
// does not compress (for large documents).
QByteArray standInPdf(int pages, int noiseSide = 0);
// A PNG picture of a small chart.
QByteArray standInPng();

} // namespace testing
