#pragma once

// The texts of the update section and the update run, from the catalogue and plain values.

#include <testvale_host/core/export.h>
#include <testvale_host/core/host_cli.h>
#include <testvale_host/core/host_status.h>
#include <testvale_host/core/l10n/host_l10n.h>

#include <QString>

#include <optional>

namespace testvale {

// Disks below 5 GiB are low, below 1 GiB nearly full.
constexpr qint64 lowDiskBytes = 5LL << 30;
constexpr qint64 nearlyFullDiskBytes = 1LL << 30;
enum class DiskLevel { plenty, low, nearlyFull };
TESTVALE_CORE_EXPORT DiskLevel diskLevel(qint64 freeBytes);

// Whole MiB below 1 GiB, else GiB with one decimal; halves round away from zero, and the
// decimal mark is "," in Vietnamese.
TESTVALE_CORE_EXPORT QString hostBytes(qint64 bytes, bool vietnamese);

// "Free disk: 12.3 GB", with the low-disk ending when it is low.
TESTVALE_CORE_EXPORT QString freeDiskLine(const HostL10n &l10n, qint64 freeBytes);
// "Version 1.4.2 (57)": the server's version, else the tool's, and the build when known.
TESTVALE_CORE_EXPORT QString versionLine(const HostL10n &l10n, const HostStatus &status);

// The progress line for a state of the status file (none for no state).
TESTVALE_CORE_EXPORT QString describeUpdateState(const HostL10n &l10n, const std::optional<QString> &state);
// The end message for the last state read; none means the update succeeded.
TESTVALE_CORE_EXPORT std::optional<QString> describeUpdateEnd(const HostL10n &l10n, const std::optional<QString> &lastState);
// The message for the result of the update command; none means it succeeded.
// `throughPrompt`: the run went through the administrator prompt.
TESTVALE_CORE_EXPORT std::optional<QString> describeUpdateFailure(const HostL10n &l10n, const CliResult &result,
                                                                  bool throughPrompt = false);

TESTVALE_CORE_EXPORT bool isTerminalUpdateState(const std::optional<QString> &state);

} // namespace testvale
