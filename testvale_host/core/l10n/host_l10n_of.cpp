/*
 * Finds the catalogue for a view by reading hostL10nProvider from its ProviderContainer, and
 * throws std::logic_error when there is no container.
 */
#include <testvale_host/core/l10n/host_l10n.h>

#include <testvale_host/core/providers.h>

#include <stdexcept>

namespace testvale {

std::shared_ptr<const HostL10n> HostL10n::of(const QObject *view)
{
    auto *container = state::ProviderContainer::of(view);
    if (!container)
        throw std::logic_error("HostL10n::of used outside the application root");
    return container->read(hostL10nProvider);
}

} // namespace testvale
