#pragma once

#include <QDateTime>

#include <sys/stat.h>

namespace testvale {

// When the file that `st` describes was last changed, to the millisecond. The seconds are
// POSIX's st_mtime; the part below a second has a name of its own on each platform, so it
// lives in a file per platform (file_time_linux.cpp, file_time_mac.cpp).
QDateTime modificationTime(const struct stat &st);

} // namespace testvale
