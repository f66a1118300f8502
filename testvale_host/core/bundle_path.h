#pragma once

#include <testvale_host/core/export.h>

#include <QString>

namespace testvale {

// Where the application bundle is installed when the running one cannot be told.
inline constexpr char16_t installedBundlePath[] = u"/Applications/Orvan Testvale.app";

// The bundle the running program belongs to, from the folder of its executable
// (QCoreApplication::applicationDirPath(), ".../Name.app/Contents/MacOS"): a copy run from
// another folder reopens itself, not the installed one. Any other folder gives
// installedBundlePath.
TESTVALE_CORE_EXPORT QString runningBundlePath(const QString &executableDir);

} // namespace testvale
