/*
 * Fills the fake feedback service with a draft and four submitted reports in different states,
 * along with screenshots, an allowed user and a webhook. Each report merges its own fields with
 * shared device fields and with times counted back from a single clock reading. addReport()
 * returns the id that addScreenshot() needs, so a report is always added before its pictures. The
 * pictures are painted in memory and encoded as PNG, so no image files are needed.
 */
#include "testing/stand_in/stand_in_feedback.h"

#include "testing/stand_in/png_bytes.h"

#include "testing/fake_feedback_service.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>

namespace testing {
namespace {

using Json = FakeFeedbackService::Json;

// A small drawing of an application window: an app bar, a side rail, a few
// cards and one marked spot, as a screenshot with an annotation would show.
QByteArray seedScreenshot(const QColor &accent, int variant)
{
    QImage image(640, 400, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the background has to be filled before anything
    // is drawn.
    image.fill(QColor(0xF7, 0xF9, 0xFF));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, 640, 48), accent);
    painter.fillRect(QRect(0, 48, 72, 352), QColor(0xE1, 0xE2, 0xEC));
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRect(20, 72 + i * 56, 32, 32), QColor(0xC4, 0xC6, 0xD0));
    for (int i = 0; i < 3; ++i) {
        // Card tops fall at 72, 176 and 280; the last card ends at 368, inside the 400 pixel
        // height.
        const QRect card(96, 72 + i * 104, 520, 88);
        painter.setPen(QPen(QColor(0xC4, 0xC6, 0xD0), 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(card, 10, 10);
        // The title bar shrinks with the variant: 220, 180 and 140 pixels for 0, 1 and 2.
        painter.fillRect(QRect(card.left() + 16, card.top() + 18, 220 - variant * 40, 12), QColor(0x44, 0x47, 0x4F));
        painter.fillRect(QRect(card.left() + 16, card.top() + 42, 360, 8), QColor(0xC4, 0xC6, 0xD0));
        painter.fillRect(QRect(card.left() + 16, card.top() + 58, 300, 8), QColor(0xC4, 0xC6, 0xD0));
    }
    painter.setPen(QPen(QColor(0xE5, 0x39, 0x35), 4));
    // Without this the white brush of the cards would fill the ellipse and hide what it marks.
    painter.setBrush(Qt::NoBrush);
    // Moves the mark one card down and to the left per variant: centres (440, 120), (290, 224) and
    // (140, 328). Variant 3 would put the centre outside the picture, so keep to 0 to 2.
    painter.drawEllipse(QPoint(440 - variant * 150, 120 + variant * 104), 70, 34);
    // Ends painting before the image is encoded; the painter's destructor would run only after the
    // return value is built.
    painter.end();
    return pngBytes(image);
}

// UTC in whole seconds with a trailing "Z".
std::string seedTime(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate).toStdString();
}

} // namespace

void seedStandInFeedback(FakeFeedbackService &service)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Turns an age in minutes into a timestamp: at(90) lies 5400 seconds before the shared "now".
    const auto at = [&now](int minutesAgo) { return seedTime(now.addSecs(-60 * minutesAgo)); };
    const Json desktop{{"device_info", "Linux x86_64, 2560 x 1440"},
                       {"app_version", "0.1.0"},
                       {"user_agent", "HalvoAiKavra/0.1.0 (Linux)"}};
    // Completes a sent report. The first age must be the larger one, so that creation precedes
    // submission. The status time equals the submission time, even for resolved and rejected
    // reports.
    const auto submitted = [&](Json fields, int createdMinutesAgo, int submittedMinutesAgo) {
        fields.update(desktop);
        fields["created_at"] = at(createdMinutesAgo);
        fields["submitted_at"] = at(submittedMinutesAgo);
        fields["status_updated_at"] = at(submittedMinutesAgo);
        return fields;
    };

    // The list shows the newest first: a draft begun days ago and never
    // sent stands below the reports sent since.
    Json draft{{"route", "/map"}, {"created_at", at(4 * 1440)}};
    // The draft bypasses submitted(), so it gets the device fields but no "submitted_at" and no
    // status time.
    draft.update(desktop);
    const QString draftId =
        service.addReport(QStringLiteral("halvo-ai-kavra"), QStringLiteral("mara.lind@halvo.example"), draft);
    service.addScreenshot(draftId, seedScreenshot(QColor(0x6A, 0x1B, 0x9A), 1), QStringLiteral("Map legend overlaps"));

    // Belongs to a different application than the other reports. It was begun 2900 minutes ago and
    // sent 20 minutes later, exactly two days before seeding.
    service.addReport(QStringLiteral("strategy-studio"), QStringLiteral("ida.holm@halvo.example"),
                      submitted(Json{{"route", "/studio/tenants"},
                                     {"global_comment", "Entity names are cut off in the roll-up view."},
                                     {"viewport_width", 1920},
                                     {"viewport_height", 1080},
                                     {"status", "resolved"},
                                     {"reviewer_notes", "Names wrap since 0.1.0."}},
                                2900, 2880));

    // Gives a viewport width without a height, so a reader must cope with half a size.
    service.addReport(QStringLiteral("halvo-ai-kavra"), QStringLiteral("jonas.berg@halvo.example"),
                      submitted(Json{{"route", "/settings"},
                                     {"global_comment", "Dark mode resets after every restart."},
                                     {"viewport_width", 1024},
                                     {"status", "rejected"},
                                     {"reviewer_notes", "Duplicate of the font preferences report; fixed there."}},
                                1500, 1490));

    const QString inReview = service.addReport(
        QStringLiteral("halvo-ai-kavra"), QStringLiteral("jonas.berg@halvo.example"),
        submitted(Json{{"route", "/fb-stats"},
                       {"global_comment", "The counters could show the change since yesterday."},
                       {"viewport_width", 1280},
                       {"viewport_height", 800},
                       {"status", "in_review"}},
                  300, 290));
    // A screenshot without a caption.
    service.addScreenshot(inReview, seedScreenshot(QColor(0x00, 0x69, 0x5C), 2), QString());

    // "context_json" is a string that contains JSON, not a nested object, so it has to be parsed
    // separately.
    const QString twoShots = service.addReport(
        QStringLiteral("halvo-ai-kavra"), QStringLiteral("mara.lind@halvo.example"),
        submitted(Json{{"route", "/kavra-machines"},
                       {"global_comment", "The machine list jumps back to the top whenever a session finishes."},
                       {"context_json", R"({"route":"/kavra-machines","selected":"orlek","sessions":2})"},
                       {"viewport_width", 1440},
                       {"viewport_height", 900},
                       {"status", "new"}},
                  95, 90));
    // The two captions read as one sequence, so the order of these calls matters. Both pictures
    // share a colour and differ by variant.
    service.addScreenshot(twoShots, seedScreenshot(QColor(0x3B, 0x5B, 0xA9), 0),
                          QStringLiteral("Scrolled down to orlek here"));
    service.addScreenshot(twoShots, seedScreenshot(QColor(0x3B, 0x5B, 0xA9), 1),
                          QStringLiteral("...and a moment later the list is back at the top"));

    // The entry is a mail domain with its leading "@", not a full address. It and the webhook are
    // set for this application only.
    service.addAllowedUser(QStringLiteral("halvo-ai-kavra"), QStringLiteral("@halvo.example"));
    service.addWebhook(QStringLiteral("halvo-ai-kavra"), QStringLiteral("https://hooks.halvo.example/feedback"));
}

} // namespace testing
