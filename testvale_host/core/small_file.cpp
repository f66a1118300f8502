#include <testvale_host/core/small_file.h>

#include <testvale_host/core/file_time.h>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testvale {

std::optional<QByteArray> readSmallRegularFile(const QString &path, qint64 maxBytes, QDateTime *modified)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || maxBytes < 0)
        return std::nullopt;
    // Anything but a regular file is left unopened: opening a FIFO or a device may block or
    // act on it.
    struct stat before {};
    if (::stat(native.constData(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_size > maxBytes)
        return std::nullopt;
    // Non-blocking all the same, in case the entry was swapped for a FIFO in between.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return std::nullopt;
    if (modified)
        *modified = modificationTime(st);
    // One byte more than allowed tells a file that grew while it was read.
    QByteArray bytes(maxBytes + 1, Qt::Uninitialized);
    qint64 got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got > maxBytes)
        return std::nullopt;
    bytes.truncate(got);
    return bytes;
}

} // namespace testvale
