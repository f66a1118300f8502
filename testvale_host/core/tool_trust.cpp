#include <testvale_host/core/tool_trust.h>

#include <QFile>
#include <QStringList>

#include <sys/stat.h>

namespace testvale {

std::optional<QString> untrustedToolReason(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("The exam server tool path is not absolute: %1").arg(path);
    // The path that is checked is the path that runs, so it must already be the real one:
    // a cleaned-up spelling could name another file than the one the shell opens.
    const QStringList parts = path.mid(1).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return QStringLiteral("%1 is not a plain absolute path; refusing to run it with administrator rights").arg(path);
    }
    // From the root down: each step inspects the very entry that the next one lies in.
    const auto inspect = [](const QString &entry, bool last) -> std::optional<QString> {
        struct stat st {};
        const QByteArray native = QFile::encodeName(entry);
        if (::lstat(native.constData(), &st) != 0)
            return QStringLiteral("Cannot inspect %1").arg(entry);
        if (S_ISLNK(st.st_mode))
            return QStringLiteral("%1 is a symbolic link; refusing to run it with administrator rights").arg(entry);
        if (st.st_uid != 0)
            return QStringLiteral("%1 is not owned by root; refusing to run it with administrator rights").arg(entry);
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            return QStringLiteral("%1 is writable by others; refusing to run it with administrator rights").arg(entry);
        if (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode))
            return QStringLiteral("%1 is not a regular file or folder; refusing to run it with administrator rights").arg(entry);
        return std::nullopt;
    };
    if (auto reason = inspect(QStringLiteral("/"), false))
        return reason;
    QString current;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        current += QLatin1Char('/') + parts[i];
        if (auto reason = inspect(current, i == parts.size() - 1))
            return reason;
    }
    return std::nullopt;
}

} // namespace testvale
