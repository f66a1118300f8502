#pragma once

// The shared values of the panel, one provider each.

#include <testvale_host/core/export.h>
#include <testvale_host/core/host_cli.h>
#include <testvale_host/core/host_status.h>
#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/core/lang_store.h>
#include <testvale_host/core/locale_controller.h>
#include <testvale_host/core/status_controller.h>
#include <testvale_host/core/update_check.h>

#include <QLocale>

#include <chrono>
#include <memory>
#include <state/provider_container.h>

namespace testvale {

// The code the tool's runs pass after "--lang"; the language controller writes it.
TESTVALE_CORE_EXPORT extern const state::Provider<std::shared_ptr<HostCliLanguage>> hostCliLanguageProvider;
TESTVALE_CORE_EXPORT extern const state::Provider<std::shared_ptr<HostCli>> hostCliProvider;
TESTVALE_CORE_EXPORT extern const state::Provider<std::shared_ptr<HostLangStore>> hostLangStoreProvider;
// The platform's preferred locale, a seam for tests.
TESTVALE_CORE_EXPORT extern const state::Provider<QLocale> hostPlatformLocaleProvider;
TESTVALE_CORE_EXPORT extern const state::NotifierProvider<HostLocaleController> hostLocaleProvider;
TESTVALE_CORE_EXPORT extern const state::Provider<std::shared_ptr<const HostL10n>> hostL10nProvider;
// The period of the status poll, a seam for tests.
TESTVALE_CORE_EXPORT extern const state::Provider<std::chrono::milliseconds> hostStatusPollIntervalProvider;
TESTVALE_CORE_EXPORT extern const state::AsyncNotifierProvider<HostStatusController> hostStatusProvider;
TESTVALE_CORE_EXPORT extern const state::FutureProvider<QList<HostCheck>> hostDoctorProvider;
// How long an update check stays fresh, a seam for tests.
TESTVALE_CORE_EXPORT extern const state::Provider<std::chrono::milliseconds> hostUpdateRenewalProvider;
TESTVALE_CORE_EXPORT extern const state::FutureProvider<HostUpdateInfo> hostUpdateProvider;
TESTVALE_CORE_EXPORT extern const state::NotifierProvider<HostUpdateAsked> hostUpdateAskedProvider;

} // namespace testvale
