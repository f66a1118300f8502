#pragma once

#include <testvale_host/core/export.h>
#include <testvale_host/core/host_status.h>

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <state/provider_container.h>

namespace testvale {

// "update --check --json", renewed a while after each check starts.
QCoro::Task<HostUpdateInfo> runUpdateCheck(state::Ref ref);

// The version already offered in this run, so that it is offered once.
class TESTVALE_CORE_EXPORT HostUpdateAsked final : public state::Notifier<std::optional<QString>> {
public:
    std::optional<QString> build() override { return std::nullopt; }
    void set(const QString &version) { setState(version); }
};

} // namespace testvale
