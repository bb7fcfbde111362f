#pragma once

#include "testing/fake_http_service.h"

#include <nlohmann/json.hpp>

namespace testing {

// A JSON reply carrying `body`, as the fake services answer.
inline ScriptedReply jsonReply(const nlohmann::ordered_json &body, int status = 200)
{
    return ScriptedReply::json(QByteArray::fromStdString(body.dump()), status);
}

} // namespace testing
