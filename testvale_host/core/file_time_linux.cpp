/*
 * Converts a Linux stat record's modification time to a QDateTime, dropping anything finer than a
 * millisecond.
 */
#include <testvale_host/core/file_time.h>

namespace testvale {

QDateTime modificationTime(const struct stat &st)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtime) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

} // namespace testvale
