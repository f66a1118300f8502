/*
 * Ties the panel's shared objects together: a provider here says how its value is made and which
 * others it draws on. One HostCliLanguage object joins the tool to the language choice: the tool
 * object receives it when made, and HostLocaleController changes it in place, so a switch of
 * language needs no new tool object. The texts follow the locale by watching it instead.
 */
#include <testvale_host/core/providers.h>

#include <testvale_host/core/doctor.h>
#include <testvale_host/core/run_history.h>

namespace testvale {

const state::Provider<std::shared_ptr<HostCliLanguage>> hostCliLanguageProvider(
    "hostCliLanguageProvider", [](state::Ref) { return std::make_shared<HostCliLanguage>(); });

const state::Provider<std::shared_ptr<HostCli>> hostCliProvider(
    "hostCliProvider", [](state::Ref ref) -> std::shared_ptr<HostCli> {
        // The tool's path is looked up once, as this object is made. Readers of the provider get
        // the recording wrapper, not the inner object, so their runs do not bypass the history.
        auto system = std::make_shared<SystemHostCli>(findCliPath(), &untrustedToolReason, ElevationLauncher(), std::nullopt,
                                                      ref.read(hostCliLanguageProvider));
        // Every run of the tool goes into this session's history, for the diagnostic report.
        return std::make_shared<RecordingHostCli>(std::move(system), ref.read(hostRunHistoryProvider));
    });

const state::Provider<std::shared_ptr<HostLangStore>> hostLangStoreProvider(
    "hostLangStoreProvider",
    [](state::Ref) -> std::shared_ptr<HostLangStore> { return std::make_shared<FileHostLangStore>(); });

const state::Provider<QLocale> hostPlatformLocaleProvider("hostPlatformLocaleProvider", [](state::Ref) {
    // The first UI language is the user's preferred one and may differ from the system locale:
    // with Vietnamese formats but "en-US" first in this list, the panel starts in English.
    const QStringList ui = QLocale::system().uiLanguages();
    return ui.isEmpty() ? QLocale::system() : QLocale(ui.first());
});

const state::NotifierProvider<HostLocaleController> hostLocaleProvider(
    "hostLocaleProvider", [] { return std::make_unique<HostLocaleController>(); });

const state::Provider<std::shared_ptr<const HostL10n>> hostL10nProvider(
    "hostL10nProvider", [](state::Ref ref) { return lookupHostL10n(ref.watch(hostLocaleProvider)); });

// HostNetworkController reads this value too and sets its timer off by half of it: started after
// 2.5 s, that timer first ticks at 7.5 s, then every 5 s, between the status polls.
const state::Provider<std::chrono::milliseconds> hostStatusPollIntervalProvider(
    "hostStatusPollIntervalProvider", [](state::Ref) { return std::chrono::milliseconds(5000); });

const state::AsyncNotifierProvider<HostStatusController> hostStatusProvider(
    "hostStatusProvider", [] { return std::make_unique<HostStatusController>(); });

const state::FutureProvider<QList<HostCheck>> hostDoctorProvider("hostDoctorProvider", &runDoctor,
                                                                 /*autoDispose=*/true);

// Six hours: 21600 seconds times 1000 gives 21,600,000 ms.
const state::Provider<std::chrono::milliseconds> hostUpdateRenewalProvider(
    "hostUpdateRenewalProvider", [](state::Ref) { return std::chrono::milliseconds(21600LL * 1000); });

const state::FutureProvider<HostUpdateInfo> hostUpdateProvider("hostUpdateProvider", &runUpdateCheck);

const state::NotifierProvider<HostUpdateAsked> hostUpdateAskedProvider(
    "hostUpdateAskedProvider", [] { return std::make_unique<HostUpdateAsked>(); });

} // namespace testvale
