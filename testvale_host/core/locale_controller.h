#pragma once

#include <testvale_host/core/export.h>

#include <QLocale>
#include <QString>

#include <state/provider_container.h>

#include <optional>

namespace testvale {

class HostL10n;
struct HostLangSaveFailure;

// The UI language: settled from the language file or the platform, changed by the footer.
class TESTVALE_CORE_EXPORT HostLocaleController final : public state::Notifier<QLocale> {
public:
    QLocale build() override;
    // Changes the language. When it could not be kept for the next start, it still changes
    // for this run and the message that says so comes back, in the new language.
    std::optional<QString> set(const QString &code);
};

// The message for a language that could not be kept, with its reason in `l10n`'s language.
TESTVALE_CORE_EXPORT QString languageNotSavedText(const HostL10n &l10n, const HostLangSaveFailure &failure);

// The language code ("en" or "vi") of a locale the controller made.
TESTVALE_CORE_EXPORT QString hostLanguageCode(const QLocale &locale);
TESTVALE_CORE_EXPORT QLocale hostLocaleFor(const QString &code);

} // namespace testvale
