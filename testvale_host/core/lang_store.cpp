#include <testvale_host/core/lang_store.h>

#include <testvale_host/core/host_cli.h>
#include <testvale_host/core/whole_save.h>

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testvale {

std::optional<QString> FileHostLangStore::_file()
{
    QString home = qEnvironmentVariable("HOME");
    if (!qEnvironmentVariableIsSet("HOME")) {
        if (!qEnvironmentVariableIsSet("USERPROFILE"))
            return std::nullopt;
        home = qEnvironmentVariable("USERPROFILE");
    }
    return home + QStringLiteral("/.orvan-testvale-lang");
}

std::optional<QString> FileHostLangStore::load()
{
    const auto path = _file();
    if (!path)
        return std::nullopt;
    // Two letters and some white space; anything larger is not a language file.
    const std::optional<QByteArray> bytes = readSmallRegularFile(*path, 4096);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    const QString code = text.trimmed();
    if (code == QLatin1String("en") || code == QLatin1String("vi"))
        return code;
    return std::nullopt;
}

namespace {
// Rewrites an existing regular file in place, never blocking: a FIFO or a device at the
// path is left alone. Gives whether the whole content was written.
bool overwriteRegularFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    if (::lstat(native.constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return false; // a device, FIFO or link is never opened
    const int fd = ::open(native.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0;
    qsizetype done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += n;
    }
    ::close(fd);
    return ok;
}
} // namespace

std::optional<HostLangSaveFailure> FileHostLangStore::save(const QString &code)
{
    const auto path = _file();
    if (!path)
        return std::nullopt; // nowhere to keep it: nothing failed
    const auto failure = [](const QString &systemText) {
        return std::optional<HostLangSaveFailure>(HostLangSaveFailure{saveProblemOf(systemText), systemText});
    };
    const QByteArray bytes = code.toUtf8();
    // QSaveFile writes through a symbolic link to its target; the language file is our own
    // entry, so a link in its place goes and a file of our own takes it.
    const QByteArray native = QFile::encodeName(*path);
    struct stat entry {};
    if (::lstat(native.constData(), &entry) == 0 && S_ISLNK(entry.st_mode) && ::unlink(native.constData()) != 0)
        return failure(qt_error_string(errno));
    QString openFailed;
    {
        QSaveFile f(*path);
        if (f.open(QIODevice::WriteOnly)) {
            // A write that fails (a full disk) leaves the old file whole; writing over it in
            // place then could only cut it.
            if (const std::optional<QString> failed = finishWholeSave(f, bytes))
                return failure(*failed);
            return std::nullopt;
        }
        openFailed = f.errorString();
    }
    // The replacement could not be made beside the file (a read-only home folder, say),
    // but the file itself may still be writable.
    if (!overwriteRegularFile(*path, bytes))
        return failure(openFailed);
    return std::nullopt;
}

} // namespace testvale
