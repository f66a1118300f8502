/*
 * Picks the localized sentence for a failed status read; a missing tool has its own, and
 * everything else, a null pointer included, shares one.
 */
#include <testvale_host/core/host_error.h>

#include <testvale_host/core/host_cli.h>

namespace testvale {

QString describeHostError(const HostL10n &l10n, std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const CliUnavailableException &) {
        return l10n.toolMissing;
    } catch (...) {
    }
    return l10n.statusUnreadable;
}

} // namespace testvale
