#include "caller_env.h"

namespace sim {

std::optional<QString> callerVariable(const QString &)
{
    return std::nullopt;
}

} // namespace sim

void sim::setProcessName(const char *)
{
    // The name stays the executable's.
}
