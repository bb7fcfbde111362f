#pragma once

#include "gateway_admin/models/gateway_records.h"

#include <QList>

namespace gateway_admin {

// The forms of the gateway administration as JSON Schema objects for
// SmartForm; properties keep the order in which the form shows them, and
// their keys are the gateway's JSON keys.

// The direct-grant form: an agent and a service (active ones only, in the
// given order), reason, duration, quota and budget. A new object each call.
Json buildGrantSchema(const QList<Agent> &agents, const QList<Service> &services);

// The form that adds a protected service. Never changed.
extern const Json serviceSchema;

// The form that edits one: serviceSchema without "id" (in properties and in
// required). A new object each call.
Json serviceEditSchema();

// "Token-based", "Grant-based (approval required)", "Rate-limited".
QString protectionOptionLabel(ProtectionMode mode);

} // namespace gateway_admin
