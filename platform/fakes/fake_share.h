#pragma once

#include "platform/interfaces/share.h"

namespace platform {

// Records what was shared; answers Unavailable while `available` is false.
class FakeShare final : public Share
{
public:
    Outcome share(QWidget *, ShareRequest request) override
    {
        if (!available)
            return Outcome::Unavailable;
        requests.append(std::move(request));
        return Outcome::Shown;
    }

    bool available = true;
    QList<ShareRequest> requests;
};

} // namespace platform
