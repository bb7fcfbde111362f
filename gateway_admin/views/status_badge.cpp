/*
 * Draws a pill-shaped label in one colour, and picks the text and colour that stand for a
 * request's status, a grant's state or a protection mode. The static functions only compute a
 * Look; the constructor that takes one passes it to the constructor that builds the style sheet.
 * The look is worked out once, so a badge does not follow a grant that expires while it is shown.
 */
#include "gateway_admin/views/status_badge.h"

#include "halvo_pluggable_ui/views/kit/css_color.h"

namespace gateway_admin {

namespace {

// Green at 0.15 gives "rgba(67, 160, 71, 0.15)".
QString badgeRgba(const QColor &color, double opacity)
{
    return u"rgba(%1, %2, %3, %4)"_qs.arg(color.red()).arg(color.green()).arg(color.blue()).arg(opacity);
}

} // namespace

StatusBadge::StatusBadge(const QString &label, const QColor &color, QWidget *parent)
    : QLabel(label, parent)
    , m_color(color)
{
    setObjectName(u"statusBadge"_qs);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStyleSheet(u"QLabel { color: %1; background-color: %2; border: 1px solid %3; border-radius: 11px;"
                  " padding: 0px 10px; font-size: 12px; font-weight: 600; }"_qs.arg(
                      halvo_pluggable_ui::cssColor(color), badgeRgba(color, 0.15), badgeRgba(color, 0.40)));
    // Twice the 11px radius of the style sheet, which makes the ends half circles.
    setFixedHeight(22);
    setAccessibleName(label);
}

StatusBadge::StatusBadge(const Look &look, QWidget *parent)
    : StatusBadge(look.label, look.color, parent)
{
}

StatusBadge::Look StatusBadge::requestStatus(RequestStatus status)
{
    switch (status) {
    case RequestStatus::pending:
        return {u"Pending"_qs, GatewayColors::orange()};
    case RequestStatus::approved:
        return {u"Approved"_qs, GatewayColors::green()};
    case RequestStatus::denied:
        return {u"Denied"_qs, GatewayColors::red()};
    case RequestStatus::expired:
        return {u"Expired"_qs, GatewayColors::grey()};
    }
    // Reached only by a value outside the enumerators: an empty label and an invalid colour.
    return {};
}

// An unset expiry, quota or budget sets no limit. A limit counts as used up once it is reached: 5
// uses of 5 are "Exhausted", 4 of 5 are not.
StatusBadge::Look StatusBadge::grantStatus(const Grant &grant, const halvo_base::Clock &clock)
{
    if (grant.revokedAt)
        return {u"Revoked"_qs, GatewayColors::red()};
    if (grant.expiresAt && *grant.expiresAt < UtcTime::fromDateTime(clock.now()))
        return {u"Expired"_qs, GatewayColors::grey()};
    if (grant.maxUses && grant.usesCount >= *grant.maxUses)
        return {u"Exhausted"_qs, GatewayColors::orange()};
    if (grant.budgetAmount && grant.budgetSpent >= *grant.budgetAmount)
        return {u"Exhausted"_qs, GatewayColors::orange()};
    return {u"Active"_qs, GatewayColors::green()};
}

StatusBadge::Look StatusBadge::protection(ProtectionMode mode)
{
    switch (mode) {
    case ProtectionMode::token:
        return {u"Token"_qs, GatewayColors::blue()};
    case ProtectionMode::grant:
        return {u"Grant"_qs, GatewayColors::purple()};
    case ProtectionMode::rateLimited:
        return {u"Rate Limited"_qs, GatewayColors::teal()};
    }
    return {};
}

} // namespace gateway_admin
