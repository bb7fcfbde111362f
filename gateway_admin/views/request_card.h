#pragma once

#include "gateway_admin/models/gateway_records.h"

#include <QFrame>

#include <functional>

namespace gateway_admin {

// The card of one access request: agent and status, service, reason, the
// agent's metadata as chips, age and (pending) expiry with "Deny" and
// "Approve", and the resolution note. The actions are given only for
// pending requests; without them no buttons are shown.
class RequestCard final : public QFrame
{
    Q_OBJECT
public:
    RequestCard(const AccessRequest &request, std::function<void()> onApprove, std::function<void()> onDeny,
                const halvo_base::Clock &clock, QWidget *parent = nullptr);

    const AccessRequest &request() const { return m_request; }

private:
    AccessRequest m_request;
};

} // namespace gateway_admin
