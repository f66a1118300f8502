#include "caller_env.h"

namespace sim {

std::optional<QString> callerVariable(const QString &)
{
    return std::nullopt;
}

} // namespace sim
