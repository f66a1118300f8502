#pragma once

#include <testvale_host/core/export.h>
#include <testvale_host/core/host_status.h>

#include <QString>

namespace testvale {

// The maker's build-time settings.
TESTVALE_CORE_EXPORT QString makerDomain();
TESTVALE_CORE_EXPORT QString supportEmail();
TESTVALE_CORE_EXPORT QString onlineGuideHost();

// The URLs the footer opens.
TESTVALE_CORE_EXPORT QString userGuideUrl(const HostStatus &status);
TESTVALE_CORE_EXPORT QString logFolderUrl(const QString &logDir);
// A folder as a file URL: its absolute path with a final "/", escaped as a URL path needs.
TESTVALE_CORE_EXPORT QString folderUrl(const QString &dir);
TESTVALE_CORE_EXPORT QString websiteUrl();
TESTVALE_CORE_EXPORT QString supportMailUrl();

} // namespace testvale
