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
    // A device or FIFO at the path is left unopened when it is plainly one (opening some
    // devices acts on them) ...
    struct stat entry {};
    if (::lstat(native.constData(), &entry) != 0 || !S_ISREG(entry.st_mode))
        return std::nullopt;
    // ... and the entry itself is opened, never what a link points to, and without blocking: a FIFO
    // opens at once and a device is refused on the descriptor before a byte is read. What is
    // checked is what was opened, so swapping the entry meanwhile changes nothing.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return std::nullopt;
    // Another user's file here is not one this panel wrote or the tool left for it.
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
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
