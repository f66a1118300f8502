#pragma once

#include <testvale_host/core/export.h>

#include <QString>

#include <optional>

class TestHostLanguage;

namespace testvale {

// Where the chosen language is kept between runs.
class TESTVALE_CORE_EXPORT HostLangStore {
public:
    virtual ~HostLangStore() = default;
    virtual std::optional<QString> load() = 0;
    virtual void save(const QString &code) = 0;
};

class TESTVALE_CORE_EXPORT FileHostLangStore final : public HostLangStore {
public:
    std::optional<QString> load() override;
    void save(const QString &code) override;

private:
    // ".orvan-testvale-lang" in HOME, else USERPROFILE; nothing when neither is set.
    static std::optional<QString> _file();
    friend class ::TestHostLanguage; // checks where the file is looked for
};

// Kept in memory only, for runs that must leave the language file alone (tests, pictures).
class TESTVALE_CORE_EXPORT MemoryHostLangStore final : public HostLangStore {
public:
    explicit MemoryHostLangStore(std::optional<QString> code = std::nullopt)
        : stored(std::move(code))
    {
    }
    std::optional<QString> load() override { return stored; }
    void save(const QString &code) override { stored = code; }

    std::optional<QString> stored;
};

} // namespace testvale
