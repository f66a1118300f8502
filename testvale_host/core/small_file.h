#pragma once

#include <testvale_host/core/export.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace testvale {

// The content of `path` when it is a regular file of at most `maxBytes` bytes, owned by this
// user or root, else nothing. A symbolic link at `path` is not followed (it reads as nothing).
// Never blocks: a FIFO, a device or a folder reads as nothing, and no byte of them is read.
TESTVALE_CORE_EXPORT std::optional<QByteArray> readSmallRegularFile(const QString &path, qint64 maxBytes,
                                                         QDateTime *modified = nullptr);

} // namespace testvale
