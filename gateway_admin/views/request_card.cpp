/*
 * Lays out one access request as a card, top to bottom: agent and status, service, reason,
 * metadata chips, times with the actions, and the resolution note. The constructor builds it all
 * at once and nothing is updated later, so a changed request or an age that has moved on needs a
 * new card. Parts the request does not have get no widget. A click on a button just calls the
 * function the owner passed in; the card does not change its own state.
 */
#include "gateway_admin/views/request_card.h"

#include "gateway_admin/models/gateway_texts.h"
#include "gateway_admin/views/gateway_view_helpers.h"
#include "gateway_admin/views/status_badge.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace gateway_admin {

using halvo_pluggable_ui::bubbleScheme;
using halvo_pluggable_ui::makeIconLabel;
using halvo_pluggable_ui::MaterialIcon;

namespace {

// One rounded label for a metadata entry. The text format is set to plain because QLabel otherwise
// guesses, and a value such as "<b>x</b>" would be rendered as markup instead of shown as sent.
QLabel *requestChip(const QString &text, QWidget *parent)
{
    auto *chip = new QLabel(text, parent);
    chip->setObjectName(u"metadataChip"_qs);
    chip->setTextFormat(Qt::PlainText);
    const auto &scheme = bubbleScheme();
    chip->setStyleSheet(u"QLabel#metadataChip { background-color: %1; color: %2; border: 1px solid %3;"
                        " border-radius: 8px; padding: 1px 8px; font-size: 12px; }"_qs.arg(
                            halvo_pluggable_ui::cssColor(scheme.surfaceContainerHigh),
                            halvo_pluggable_ui::cssColor(scheme.onSurfaceVariant),
                            halvo_pluggable_ui::cssColor(scheme.outlineVariant)));
    return chip;
}

} // namespace

// Keeps a copy of the request, so request() stays valid after the caller's object is gone. The
// clock is read during construction and not stored.
RequestCard::RequestCard(const AccessRequest &request, std::function<void()> onApprove, std::function<void()> onDeny,
                         const halvo_base::Clock &clock, QWidget *parent)
    : QFrame(parent)
    , m_request(request)
{
    setObjectName(u"requestCard"_qs);
    const auto &scheme = bubbleScheme();
    // The labels and the divider are QFrames too; binding the rule to the card's object name keeps
    // its border off them.
    setStyleSheet(u"QFrame#requestCard { background-color: %1; border: 1px solid %2; border-radius: 12px; }"_qs.arg(
        halvo_pluggable_ui::cssColor(scheme.surfaceContainerLow), halvo_pluggable_ui::cssColor(scheme.outlineVariant)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(makeIconLabel(MaterialIcon("smart_toy"), scheme.onSurfaceVariant, 20, this));
    QLabel *title = gatewayText(request.agentLabel(), this, 16);
    title->setObjectName(u"requestAgent"_qs);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    // The stretch gives the title the spare width, which pushes the status badge to the far edge.
    top->addWidget(title, 1);
    top->addWidget(new StatusBadge(StatusBadge::requestStatus(request.status), this));
    column->addLayout(top);

    auto *service = new QHBoxLayout;
    service->setSpacing(6);
    service->addWidget(makeIconLabel(MaterialIcon("dns"), scheme.secondary, 16, this));
    QLabel *serviceName = gatewayText(request.serviceLabel(), this, 0, scheme.secondary);
    serviceName->setObjectName(u"requestService"_qs);
    QFont serviceFont = serviceName->font();
    serviceFont.setWeight(QFont::Medium);
    serviceName->setFont(serviceFont);
    service->addWidget(serviceName, 1);
    column->addLayout(service);

    if (request.reason) {
        QLabel *reason = gatewayText(*request.reason, this);
        reason->setObjectName(u"requestReason"_qs);
        reason->setWordWrap(true);
        column->addWidget(reason);
    }

    // An empty metadata object is treated like none, so no blank row with its margins appears.
    if (request.requestMetadata && !request.requestMetadata->empty()) {
        auto *chips = new QWidget(this);
        auto *flow = new halvo_pluggable_ui::FlowLayout(chips, 6, 6);
        flow->setContentsMargins(0, 2, 0, 2);
        // Each entry becomes one chip with its key and value joined by a colon. The chips are
        // children of their own container, which goes into the column as a single widget.
        for (auto it = request.requestMetadata->begin(); it != request.requestMetadata->end(); ++it)
            flow->addWidget(requestChip(halvo_base::toQString(it.key()) + u": "_qs + gatewayValueText(it.value()), chips));
        column->addWidget(chips);
    }

    // Read once, so that the age, the expiry text and the check whether the request has expired
    // all refer to the same moment.
    const QDateTime now = clock.now();
    auto *times = new QHBoxLayout;
    times->setSpacing(6);
    times->addWidget(makeIconLabel(MaterialIcon("schedule"), scheme.outline, 14, this));
    QLabel *age = gatewayText(formatTimeAgo(request.createdAt.toDateTime(), now), this, 12, scheme.outline);
    age->setObjectName(u"requestAge"_qs);
    times->addWidget(age);
    const bool pending = request.status == RequestStatus::pending;
    // The comparison is strict: at 12:00 a request that expires at 12:01 gets the line, one that
    // expires at 12:00 does not. The buttons below depend on the status alone, so a pending
    // request past its expiry still has them.
    if (pending && request.expiresAt > halvo_base::UtcTime::fromDateTime(now)) {
        QLabel *expires = gatewayText(u"expires "_qs + formatTimeAgo(request.expiresAt.toDateTime(), now), this, 12,
                                      GatewayColors::orange());
        expires->setObjectName(u"requestExpires"_qs);
        QFont italic = expires->font();
        italic.setItalic(true);
        expires->setFont(italic);
        times->addSpacing(8);
        times->addWidget(expires);
    }
    // Pushes the buttons to the end of the row, away from the times.
    times->addStretch(1);
    // An empty function means that the owner offers no such action, and calling it would throw, so
    // no button is made. Deny and Approve are tested separately; a card can have just one of them.
    if (pending && onDeny) {
        auto *deny = new QPushButton(halvo_pluggable_ui::materialQIcon(MaterialIcon("close"), scheme.error, 18),
                                     u"Deny"_qs, this);
        deny->setObjectName(u"denyButton"_qs);
        deny->setFlat(true);
        deny->setCursor(Qt::PointingHandCursor);
        halvo_pluggable_ui::setTextColor(deny, scheme.error);
        // The lambda holds its own copy, as the constructor's parameter is gone by the time of a
        // click.
        connect(deny, &QPushButton::clicked, this, [onDeny] { onDeny(); });
        times->addWidget(deny);
    }
    if (pending && onApprove) {
        QPushButton *approve =
            halvo_pluggable_ui::makeFilledButton(u"approveButton"_qs, MaterialIcon("check"), u"Approve"_qs, this);
        connect(approve, &QPushButton::clicked, this, [onApprove] { onApprove(); });
        times->addWidget(approve);
    }
    column->addLayout(times);

    // Not tied to the status: a note is shown whenever the request has one, set off by a line one
    // pixel high.
    if (request.resolutionNote) {
        auto *divider = new QFrame(this);
        divider->setObjectName(u"requestDivider"_qs);
        divider->setFixedHeight(1);
        halvo_pluggable_ui::fillBackground(divider, scheme.outlineVariant);
        column->addWidget(divider);
        auto *noteRow = new QHBoxLayout;
        noteRow->setSpacing(6);
        // Aligned to the top, so the icon stays beside the first line when a long note wraps.
        noteRow->addWidget(makeIconLabel(MaterialIcon("comment"), scheme.outline, 14, this), 0, Qt::AlignTop);
        QLabel *note = gatewayText(*request.resolutionNote, this, 12, scheme.onSurfaceVariant);
        note->setObjectName(u"requestNote"_qs);
        note->setWordWrap(true);
        QFont italic = note->font();
        italic.setItalic(true);
        note->setFont(italic);
        noteRow->addWidget(note, 1);
        column->addLayout(noteRow);
    }
}

} // namespace gateway_admin
