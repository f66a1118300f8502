/*
 * Chooses the text catalogue and the plural category for a locale. Catalogues go by language
 * alone, so en_US and en_GB share one object, and a language without a catalogue throws
 * UnsupportedLocaleError. Plural categories come from ICU rule sets, built on first use and kept
 * in a map that threads share under a lock.
 */
#include <testvale_host/core/l10n/host_l10n.h>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace testvale {

QString canonicalLanguageCode(const QLocale &locale)
{
    // QLocale maps deprecated codes (iw, in, ji, ...) to their current ones.
    return QLocale::languageToCode(locale.language());
}

std::shared_ptr<const HostL10n> lookupHostL10n(const QLocale &locale)
{
    // Each catalogue is made once, so repeated lookups return the same object.
    static const auto en = std::make_shared<const HostL10nEn>();
    static const auto vi = std::make_shared<const HostL10nVi>();
    const QString code = canonicalLanguageCode(locale);
    if (code == QLatin1String("en"))
        return en;
    if (code == QLatin1String("vi"))
        return vi;
    throw UnsupportedLocaleError(
        QStringLiteral("HostL10n.delegate failed to load unsupported locale \"%1\". This is likely an issue with "
                       "the localizations generation tool: the catalogues were generated for locales that have no "
                       "implementation.")
            .arg(locale.name())
            .toStdString());
}

namespace {
// One rule set per locale for the life of the process: select() is const, and the catalogues
// ask again on every changed count.
const icu::PluralRules *pluralRules(const QString &localeName)
{
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<icu::PluralRules>> rules;
    // Covers both the search and the insertion. The returned pointer stays good after the lock is
    // released because entries are never removed or replaced.
    const std::lock_guard lock(mutex);
    auto it = rules.find(localeName);
    if (it == rules.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> made(
            icu::PluralRules::forLocale(icu::Locale(localeName.toUtf8().constData()), status));
        // A failure is stored as a null entry: the locale is not tried again, and pluralCategory()
        // answers "other" for it.
        if (U_FAILURE(status))
            made.reset();
        it = rules.emplace(localeName, std::move(made)).first;
    }
    return it->second.get();
}
} // namespace

QString pluralCategory(const QString &localeName, qint64 count)
{
    const icu::PluralRules *rules = pluralRules(localeName);
    if (!rules)
        return QStringLiteral("other");
    // ICU's integer overload takes 32 bits. A count of 3000000000 exceeds 2147483647 and goes as a
    // double instead of being cut to a wrong number; in English, 1 gives "one" and 5 gives
    // "other".
    const bool fits = count >= std::numeric_limits<int32_t>::min() && count <= std::numeric_limits<int32_t>::max();
    const icu::UnicodeString keyword =
        fits ? rules->select(static_cast<int32_t>(count)) : rules->select(static_cast<double>(count));
    std::string out;
    keyword.toUTF8String(out);
    return QString::fromStdString(out);
}

bool HostL10nDelegate::isSupported(const QLocale &locale)
{
    const QString code = canonicalLanguageCode(locale);
    // Must name the same codes as lookupHostL10n(): a code accepted only here would make load()
    // throw.
    return code == QLatin1String("en") || code == QLatin1String("vi");
}

std::shared_ptr<const HostL10n> HostL10nDelegate::load(const QLocale &locale)
{
    return lookupHostL10n(locale);
}

} // namespace testvale
