/*
 * Settles on English or Vietnamese and keeps three holders of that choice in step: the language
 * store, the code given to the command-line tool and the locale in the notifier's state. At the
 * start a stored code wins over the platform's locale; later, set() saves first, updates the other
 * two, then drops the doctor and update results.
 */
#include <testvale_host/core/locale_controller.h>

#include <testvale_host/core/host_cli.h>
#include <testvale_host/core/l10n/host_l10n.h>
#include <testvale_host/core/lang_store.h>
#include <testvale_host/core/providers.h>

namespace testvale {

QString hostLanguageCode(const QLocale &locale)
{
    return canonicalLanguageCode(locale) == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("vi");
}

QLocale hostLocaleFor(const QString &code)
{
    return code == QLatin1String("en") ? QLocale(QLocale::English) : QLocale(QLocale::Vietnamese);
}

QLocale HostLocaleController::build()
{
    auto store = ref().read(hostLangStoreProvider);
    QString code;
    if (auto stored = store->load()) {
        code = *stored;
    } else {
        const QLocale platform = ref().read(hostPlatformLocaleProvider);
        code = canonicalLanguageCode(platform) == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("vi");
    }
    // The store must give "en" or "vi": the tool's language takes the code as it stands, while
    // hostLocaleFor turns everything but "en" into Vietnamese.
    ref().read(hostCliLanguageProvider)->set(code);
    return hostLocaleFor(code);
}

QString languageNotSavedText(const HostL10n &l10n, const HostLangSaveFailure &failure)
{
    QString reason;
    // There is no default: a kind without a case here would leave the message with an empty
    // reason.
    switch (failure.problem) {
    case SaveProblem::diskFull: reason = l10n.saveDiskFull; break;
    case SaveProblem::notWritable: reason = l10n.saveNotWritable; break;
    case SaveProblem::other: reason = failure.systemText; break;
    }
    return l10n.languageNotSavedPrefix + reason + l10n.languageNotSavedSuffix;
}

std::optional<QString> HostLocaleController::set(const QString &code)
{
    const std::optional<HostLangSaveFailure> failed = ref().read(hostLangStoreProvider)->save(code);
    ref().read(hostCliLanguageProvider)->set(code);
    setState(hostLocaleFor(code));
    // Dropped only after the new code is set, so a check that starts again finds the new language.
    ref().invalidate(hostDoctorProvider);
    ref().invalidate(hostUpdateProvider);
    if (!failed)
        return std::nullopt;
    return languageNotSavedText(*lookupHostL10n(hostLocaleFor(code)), *failed);
}

} // namespace testvale
