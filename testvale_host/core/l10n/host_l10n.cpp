#include <testvale_host/core/l10n/host_l10n.h>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <memory>

namespace testvale {

QString canonicalLanguageCode(const QLocale &locale)
{
    // QLocale maps deprecated codes (iw, in, ji, ...) to their current ones.
    return QLocale::languageToCode(locale.language());
}

std::shared_ptr<const HostL10n> lookupHostL10n(const QLocale &locale)
{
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
// Defines builtPluralLimit and builtPlurals (each locale's category of every count below the
// limit); written by tools/plural-gen.
#include "host_plurals.inc"
} // namespace

QString pluralCategory(const QString &localeName, qint64 count)
{
    // ICU's rules, data and code cost the process 1.5 MiB once loaded: the counts a panel
    // shows in its own languages were looked up in ICU at build time.
    if (count >= 0 && count < builtPluralLimit) {
        for (const BuiltPlurals &b : builtPlurals) {
            if (localeName == QLatin1String(b.locale))
                return QString::fromLatin1(b.categories[count]);
        }
    }
    return icuPluralCategory(localeName, count);
}

QString icuPluralCategory(const QString &localeName, qint64 count)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale loc(localeName.toUtf8().constData());
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(loc, status));
    if (U_FAILURE(status) || !rules)
        return QStringLiteral("other");
    const icu::UnicodeString keyword = rules->select(static_cast<int32_t>(count));
    std::string out;
    keyword.toUTF8String(out);
    return QString::fromStdString(out);
}

bool HostL10nDelegate::isSupported(const QLocale &locale)
{
    const QString code = canonicalLanguageCode(locale);
    return code == QLatin1String("en") || code == QLatin1String("vi");
}

std::shared_ptr<const HostL10n> HostL10nDelegate::load(const QLocale &locale)
{
    return lookupHostL10n(locale);
}

} // namespace testvale
