/*
 * Produces the short texts around chat bubbles: who wrote them, from which screen and when, how
 * long work has been running, and whether a delivery mark is overdue. The functions keep no
 * changing state, and those that depend on the current time take it as an argument. Sender and
 * origin labels are computed separately and joined with the time stamp by the caption function.
 */
#include "halvo_pluggable_ui/chat/bubble_text.h"

#include "halvo_base/time/local_zone.h"
#include "halvo_base/time/timestamps.h"

#include <QStringList>

namespace halvo_pluggable_ui {

using halvo_base::Json;

QString senderLabel(bool isUser, const Json &metadata)
{
    const QString sender = halvo_base::readString(metadata, "sender").trimmed();
    const QString model = halvo_base::readString(metadata, "model").trimmed();
    QString label;
    if (isUser) {
        label = (sender.isEmpty() || sender == u"operator") ? u"Du"_qs : sender;
    } else if (sender.isEmpty()) {
        label = u"Agent"_qs;
    } else if (sender.startsWith(u"coordination")) {
        label = u"Concierge"_qs;
    } else if (sender.startsWith(u"worker-")) {
        // 7 is the length of "worker-", so "worker-parser" becomes "parser".
        label = sender.mid(7);
    } else {
        label = sender;
    }
    if (!model.isEmpty())
        label += u" · "_qs + model;
    return label;
}

QString originLabelFor(const Json &context)
{
    QString route = halvo_base::readString(context, "route");
    if (route.isEmpty())
        route = halvo_base::readString(context, "currentRoute");
    if (route.isEmpty() || route == u"/screen-agent")
        return {};
    // The table matches whole routes only and comes before the general rule, which would turn
    // "/documents" into "Documents" and find no segment at all in "/".
    static const QList<std::pair<QString, QString>> fixed = {
        {u"/"_qs, u"Dashboard"_qs},
        {u"/strategy-studio"_qs, u"Strategy Studio"_qs},
        {u"/last-interactions"_qs, u"Last Interactions"_qs},
        {u"/todos"_qs, u"TODOs"_qs},
        {u"/agents"_qs, u"Agents"_qs},
        {u"/concepts"_qs, u"Concepts"_qs},
        {u"/goals"_qs, u"Goals"_qs},
        {u"/artifacts"_qs, u"Artifacts"_qs},
        {u"/documents"_qs, u"Knowhow"_qs},
        {u"/knowhow"_qs, u"Knowhow"_qs},
    };
    for (const auto &[path, label] : fixed) {
        if (route == path)
            return label;
    }
    // "/goals/weekly-plan" is not in the table, so its last segment gives "Weekly Plan".
    const QStringList segments = route.split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return {};
    QStringList words = segments.last().split(u'-');
    for (QString &word : words) {
        // Doubled hyphens produce empty words, which have no first character to change.
        if (!word.isEmpty())
            word[0] = word[0].toUpper();
    }
    return words.join(u' ');
}

QString formatStamp(const QDateTime &time)
{
    static const char16_t *const weekdays[] = {u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa", u"So"};
    const QDateTime local = halvo_base::toLocalZone(time);
    const int day = local.date().dayOfWeek(); // 1 = Monday
    // An invalid date reports day 0, which would index before the array; the weekday then stays
    // empty.
    const QString weekday = (day >= 1 && day <= 7) ? QString::fromUtf16(weekdays[day - 1]) : QString();
    return weekday + u' ' + local.toString(u"dd.MM. HH:mm"_qs);
}

QString bubbleCaption(const QDateTime &time, const QString &sender, const QString &origin)
{
    QString caption = formatStamp(time) + u" — "_qs + sender;
    if (!origin.isEmpty())
        caption += u" · via "_qs + origin;
    return caption;
}

QString formatElapsed(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Only the seconds are padded: 65 gives "1:05" and 4500 gives "75:00".
    return QString::number(seconds / 60) + u':' + QString::number(seconds % 60).rightJustified(2, u'0');
}

qint64 msecsUntilDeliveryWarning(const QDateTime &timestamp, const QDateTime &now)
{
    const qint64 age = timestamp.msecsTo(now);
    // The limit is converted to milliseconds before subtracting: a message 12 seconds old has
    // 30000 - 12000 = 18000 left. A stamp ahead of `now` gives more than 30000.
    return std::chrono::milliseconds(deliveryWarningAfter).count() - age;
}

DeliveryReceiptState deliveryReceiptState(const QDateTime &timestamp, bool delivered, const QDateTime &now)
{
    if (delivered)
        return DeliveryReceiptState::Delivered;
    // At exactly 30 seconds the remainder is 0, which already counts as overdue.
    return msecsUntilDeliveryWarning(timestamp, now) > 0 ? DeliveryReceiptState::Waiting
                                                          : DeliveryReceiptState::Overdue;
}

QDateTime workingStartedAt(const Json &metadata, const QDateTime &timestamp)
{
    if (const auto text = halvo_base::readOptionalString(metadata, "started_at")) {
        // A text that cannot be parsed falls through to the message's own time stamp.
        if (const auto parsed = halvo_base::parseTimestamp(*text, halvo_base::ZonelessAs::Local))
            return *parsed;
    }
    return timestamp;
}

} // namespace halvo_pluggable_ui
