#pragma once

#include "app_export.h"
#include "host_cli.h"
#include "host_status.h"
#include "l10n/host_l10n.h"

#include <QLocale>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <state/provider_container.h>

namespace testvale {

// ---- language ---------------------------------------------------------------------------

class APP_EXPORT HostLangStore {
public:
    virtual ~HostLangStore() = default;
    virtual std::optional<QString> load() = 0;
    virtual void save(const QString &code) = 0;
};

class APP_EXPORT FileHostLangStore final : public HostLangStore {
public:
    std::optional<QString> load() override;
    void save(const QString &code) override;
    // ".orvan-testvale-lang" in HOME, else USERPROFILE; nothing when neither is set.
    static std::optional<QString> _file();
};

class APP_EXPORT HostLocaleController final : public state::Notifier<QLocale> {
public:
    QLocale build() override;
    void set(const QString &code);
};

// The language code ("en" or "vi") of a locale the controller made.
APP_EXPORT QString hostLanguageCode(const QLocale &locale);
APP_EXPORT QLocale hostLocaleFor(const QString &code);

// ---- status -----------------------------------------------------------------------------

class APP_EXPORT HostStatusController final : public state::AsyncNotifier<HostStatus> {
public:
    QCoro::Task<HostStatus> build() override;
    // Nothing on success, else the controlFailed message of the current catalogue.
    QCoro::Task<std::optional<QString>> control(QString action);

    QCoro::Task<HostStatus> _read();
    QCoro::Task<void> _refreshQuietly();

    // While this many status runs are still under way, a poll tick starts none.
    static constexpr int maxStatusRunsInFlight = 3;
    int statusRunsInFlight() const { return m_inFlight; }

private:
    void tick();
    int m_inFlight = 0;
};

// ---- update check state -----------------------------------------------------------------

class APP_EXPORT HostUpdateAsked final : public state::Notifier<std::optional<QString>> {
public:
    std::optional<QString> build() override { return std::nullopt; }
    void set(const QString &version) { setState(version); }
};

// ---- providers --------------------------------------------------------------------------

using HostOpenUrl = std::function<void(const QString &url)>;

APP_EXPORT extern const state::Provider<std::shared_ptr<HostCli>> hostCliProvider;
APP_EXPORT extern const state::Provider<std::shared_ptr<HostLangStore>> hostLangStoreProvider;
// The platform's preferred locale, a seam for tests.
APP_EXPORT extern const state::Provider<QLocale> hostPlatformLocaleProvider;
APP_EXPORT extern const state::NotifierProvider<HostLocaleController> hostLocaleProvider;
APP_EXPORT extern const state::Provider<std::shared_ptr<const HostL10n>> hostL10nProvider;
// The period of the status poll, a seam for tests.
APP_EXPORT extern const state::Provider<std::chrono::milliseconds> hostStatusPollIntervalProvider;
APP_EXPORT extern const state::AsyncNotifierProvider<HostStatusController> hostStatusProvider;
APP_EXPORT extern const state::Provider<HostOpenUrl> hostOpenUrlProvider;
APP_EXPORT extern const state::FutureProvider<QList<HostCheck>> hostDoctorProvider;
// How long an update check stays fresh, a seam for tests.
APP_EXPORT extern const state::Provider<std::chrono::milliseconds> hostUpdateRenewalProvider;
APP_EXPORT extern const state::FutureProvider<HostUpdateInfo> hostUpdateProvider;
APP_EXPORT extern const state::NotifierProvider<HostUpdateAsked> hostUpdateAskedProvider;

// Hands URLs to the platform's opener; installed by the application root.
APP_EXPORT void setPlatformUrlOpener(HostOpenUrl opener);
APP_EXPORT void openPlatformUrl(const QString &url);

} // namespace testvale
