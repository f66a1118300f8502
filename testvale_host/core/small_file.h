#pragma once

#include <testvale_host/core/export.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace testvale {

// The content of `path` when it is a regular file of at most `maxBytes` bytes, else
// nothing. Never blocks: a FIFO, a device or a folder reads as nothing, unopened.
TESTVALE_CORE_EXPORT std::optional<QByteArray> readSmallRegularFile(const QString &path, qint64 maxBytes,
                                                         QDateTime *modified = nullptr);

} // namespace testvale
