#pragma once

#include <testvale_host/core/export.h>
#include <testvale_host/core/l10n/host_l10n.h>

#include <QString>

#include <exception>

namespace testvale {

// What the failure card says for an error of the status read.
TESTVALE_CORE_EXPORT QString describeHostError(const HostL10n &l10n, std::exception_ptr error);

} // namespace testvale
