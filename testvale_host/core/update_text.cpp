#include <testvale_host/core/update_text.h>
#include <testvale_host/core/failure_text.h>
#include <testvale_host/core/tool_text.h>

namespace testvale {

DiskLevel diskLevel(qint64 freeBytes)
{
    if (freeBytes < nearlyFullDiskBytes)
        return DiskLevel::nearlyFull;
    if (freeBytes < lowDiskBytes)
        return DiskLevel::low;
    return DiskLevel::plenty;
}

namespace {
// n / d rounded to the nearest integer, halves away from zero, for a non-negative n; exact
// for every 64-bit count (no floating point, no overflow).
quint64 roundedQuotient(quint64 n, quint64 d)
{
    const quint64 q = n / d;
    const quint64 r = n % d;
    return q + (r >= d - r ? 1 : 0);
}
} // namespace

QString hostBytes(qint64 bytes, bool vietnamese)
{
    constexpr quint64 mib = 1ULL << 20;
    constexpr quint64 gib = 1ULL << 30;
    const bool negative = bytes < 0;
    const quint64 magnitude = negative ? 0ULL - quint64(bytes) : quint64(bytes);
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (bytes < qint64(gib)) {
        const quint64 mb = roundedQuotient(magnitude, mib);
        return (mb == 0 ? QString() : sign) + QString::number(mb) + QStringLiteral(" MB");
    }
    // Tenths of a GiB: the whole part, then the remainder's tenths, so nothing overflows.
    const quint64 whole = magnitude / gib;
    const quint64 tenths = whole * 10 + roundedQuotient((magnitude % gib) * 10, gib);
    const QString mark = vietnamese ? QStringLiteral(",") : QStringLiteral(".");
    return sign + QString::number(tenths / 10) + mark + QString::number(tenths % 10) + QStringLiteral(" GB");
}

QString freeDiskLine(const HostL10n &l10n, qint64 freeBytes)
{
    QString line = l10n.freeDiskPrefix + hostBytes(freeBytes, l10n.localeName == QLatin1String("vi"));
    if (diskLevel(freeBytes) != DiskLevel::plenty)
        line += l10n.freeDiskLowSuffix;
    return line;
}

QString versionLine(const HostL10n &l10n, const HostStatus &status)
{
    // Both come from the tool: a runaway text must not reach the label whole.
    QString line = l10n.versionPrefix + cutToolText(status.version.value_or(status.cliVersion));
    if (status.build)
        line += QStringLiteral(" (") + cutToolText(*status.build) + QLatin1Char(')');
    return line;
}

QString describeUpdateState(const HostL10n &l10n, const std::optional<QString> &state)
{
    if (state == QLatin1String("downloading"))
        return l10n.updateStateDownloading;
    if (state == QLatin1String("stopping"))
        return l10n.updateStateStopping;
    if (state == QLatin1String("installing"))
        return l10n.updateStateInstalling;
    if (state == QLatin1String("verifying"))
        return l10n.updateStateVerifying;
    return l10n.updateStateOther;
}

bool isTerminalUpdateState(const std::optional<QString> &state)
{
    return state == QLatin1String("done") || state == QLatin1String("rolledBack") || state == QLatin1String("failed");
}

std::optional<QString> describeUpdateEnd(const HostL10n &l10n, const std::optional<QString> &lastState)
{
    if (lastState == QLatin1String("done"))
        return std::nullopt;
    if (lastState == QLatin1String("rolledBack"))
        return l10n.updateRolledBack;
    return l10n.updateNotRunAfterWait;
}

std::optional<QString> describeUpdateFailure(const HostL10n &l10n, const CliResult &result, bool throughPrompt)
{
    if (result.exitCode == 0)
        return std::nullopt;
    if (result.exitCode == 75)
        return l10n.updateExamOpen;
    // The tool says so in either language, whatever the panel's language is.
    if (result.stderrText.contains(QStringLiteral("quay về")) || result.stderrText.contains(QStringLiteral("Returned to")))
        return l10n.updateRolledBack;
    return describeActionFailure(l10n, result, throughPrompt, l10n.updateNotRunAfterCommand);
}

} // namespace testvale
