#pragma once

// "Keep watching after the window is closed": off unless the user turned it on, kept between
// runs in a small file of the user's state folder.

#include <testvale_host/core/export.h>

#include <QString>

#include <memory>
#include <optional>
#include <state/provider_container.h>

namespace testvale {

class TESTVALE_CORE_EXPORT HostKeepWatchingStore {
public:
    virtual ~HostKeepWatchingStore() = default;
    virtual std::optional<bool> load() = 0;
    virtual void save(bool on) = 0;
};

// "on" or "off" in a file; anything else there reads as never set.
class TESTVALE_CORE_EXPORT FileKeepWatchingStore final : public HostKeepWatchingStore {
public:
    explicit FileKeepWatchingStore(std::optional<QString> file)
        : m_file(std::move(file))
    {
    }
    std::optional<bool> load() override;
    void save(bool on) override;

private:
    std::optional<QString> m_file;
};

class TESTVALE_CORE_EXPORT MemoryKeepWatchingStore final : public HostKeepWatchingStore {
public:
    explicit MemoryKeepWatchingStore(std::optional<bool> on = std::nullopt)
        : stored(on)
    {
    }
    std::optional<bool> load() override { return stored; }
    void save(bool on) override { stored = on; }
    std::optional<bool> stored;
};

// "keep-watching" beside the run history, in the user's state folder; nothing without a home.
TESTVALE_CORE_EXPORT std::optional<QString> defaultKeepWatchingFile();

class TESTVALE_CORE_EXPORT HostKeepWatching final : public state::Notifier<bool> {
public:
    bool build() override;
    void set(bool on);
};

TESTVALE_CORE_EXPORT extern const state::Provider<std::shared_ptr<HostKeepWatchingStore>> hostKeepWatchingStoreProvider;
TESTVALE_CORE_EXPORT extern const state::NotifierProvider<HostKeepWatching> hostKeepWatchingProvider;

} // namespace testvale
