#pragma once

#include <QString>

namespace platform {

// A service this computer may lack: where it is missing it says so, and the
// features that need it take their fallback.
class OptionalService
{
public:
    virtual ~OptionalService() = default;
    virtual bool isAvailable() = 0;
    // Why the service is missing; empty while it is there.
    virtual QString problem() = 0;
};

} // namespace platform
