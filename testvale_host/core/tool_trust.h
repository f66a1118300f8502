#pragma once

#include <testvale_host/core/export.h>

#include <QString>

#include <optional>

namespace testvale {

// Why a tool must not be run with administrator rights, as a value: the words come from the
// UI language (HostL10n::toolTrustReason), the English ones from describe() for logs.
struct TESTVALE_CORE_EXPORT ToolTrustProblem {
    enum class Kind {
        notAbsolute,    // entry: the path as given
        notPlain,       // a "." or ".." or empty component; entry: the path
        cannotInspect,  // entry: what could not be looked at
        symbolicLink,   // entry: the link
        notOwnedByRoot, // entry: the file or folder; owner: its owner's name
        groupWritable,  // entry: the file or folder; group: its group's name
        othersWritable, // entry: the file or folder
        notRegular,     // entry: neither a regular file (the tool) nor a folder (above it)
    };
    Kind kind = Kind::cannotInspect;
    QString entry;
    QString owner;
    QString group;

    QString describe() const;
    bool operator==(const ToolTrustProblem &) const = default;
};

// What makes `path` unsafe to run with administrator rights, nothing when it is safe. The path
// must be absolute and already in its real form (no "." or ".." component, no empty
// component); the file must be a regular file; neither it nor any folder above it may be a
// symbolic link, be owned by anyone but root, or be writable by group or others.
TESTVALE_CORE_EXPORT std::optional<ToolTrustProblem> toolTrustProblem(const QString &path);

// The same check, explained in English (logs, the tool's stderr stand-in). Nothing when safe.
TESTVALE_CORE_EXPORT std::optional<QString> untrustedToolReason(const QString &path);

} // namespace testvale
