#pragma once

#include <testvale_host/core/host_status.h>

#include <QCoro/QCoroTask>
#include <QList>

#include <state/provider_container.h>

namespace testvale {

// "doctor --json": the tool's checks of this machine.
QCoro::Task<QList<HostCheck>> runDoctor(state::Ref ref);

} // namespace testvale
