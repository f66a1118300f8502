#pragma once

#include <testvale_host/core/export.h>
#include <testvale_host/core/whole_save.h>

#include <QString>

#include <optional>

class TestHostLanguage;

namespace testvale {

// Why the chosen language could not be kept for the next start.
struct HostLangSaveFailure {
    SaveProblem problem = SaveProblem::other;
    QString systemText; // the system's own words, for the kinds the panel does not word itself
};

// Where the chosen language is kept between runs.
class TESTVALE_CORE_EXPORT HostLangStore {
public:
    virtual ~HostLangStore() = default;
    virtual std::optional<QString> load() = 0;
    // Nothing when the code is kept (or there is nowhere to keep it); else why not. A save
    // that fails leaves the file that was there as it was.
    virtual std::optional<HostLangSaveFailure> save(const QString &code) = 0;
};

class TESTVALE_CORE_EXPORT FileHostLangStore final : public HostLangStore {
public:
    std::optional<QString> load() override;
    std::optional<HostLangSaveFailure> save(const QString &code) override;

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
    std::optional<HostLangSaveFailure> save(const QString &code) override
    {
        if (failure)
            return failure;
        stored = code;
        return std::nullopt;
    }

    std::optional<QString> stored;
    std::optional<HostLangSaveFailure> failure; // given, every save fails with it
};

} // namespace testvale
