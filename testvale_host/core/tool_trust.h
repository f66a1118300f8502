#pragma once

#include <testvale_host/core/export.h>

#include <QString>

#include <optional>

namespace testvale {

// Gives an explanation when `path` must not be run with administrator rights. The path must
// be absolute and already in its real form (no "." or ".." component, no empty component);
// the file must be a regular file; neither it nor any folder above it may be a symbolic
// link, be owned by anyone but root, or be writable by group or others. Nothing when safe.
TESTVALE_CORE_EXPORT std::optional<QString> untrustedToolReason(const QString &path);

} // namespace testvale
