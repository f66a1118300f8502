/*
 * Decides whether a path may be run with administrator rights and puts the refusal into words. The
 * spelling of the path is checked first, without touching the disk; then each entry from the root
 * folder down to the file is inspected, and the first problem found ends the walk. The problem
 * travels as a value, and turning it into an English sentence is a separate last step.
 */
#include <testvale_host/core/tool_trust.h>

#include <QFile>
#include <QStringList>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

namespace testvale {

namespace {
// The C library owns the returned entry and may overwrite it on the next lookup, so the name is
// copied at once. A group with no entry is shown by its number.
QString groupName(gid_t gid)
{
    if (const struct group *g = ::getgrgid(gid); g && g->gr_name)
        return QString::fromLocal8Bit(g->gr_name);
    return QString::number(gid);
}

QString userName(uid_t uid)
{
    if (const struct passwd *p = ::getpwuid(uid); p && p->pw_name)
        return QString::fromLocal8Bit(p->pw_name);
    return QString::number(uid);
}
} // namespace

QString ToolTrustProblem::describe() const
{
    // Added to each sentence except those for notAbsolute and cannotInspect.
    const QString refusing = QStringLiteral("; refusing to run it with administrator rights");
    switch (kind) {
    case Kind::notAbsolute:
        return QStringLiteral("The exam server tool path is not absolute: %1").arg(entry);
    case Kind::notPlain:
        return QStringLiteral("%1 is not a plain absolute path").arg(entry) + refusing;
    case Kind::cannotInspect:
        return QStringLiteral("Cannot inspect %1").arg(entry);
    case Kind::symbolicLink:
        return QStringLiteral("%1 is a symbolic link").arg(entry) + refusing;
    case Kind::notOwnedByRoot:
        // Both values go in through one arg call: with chained calls, a "%2" inside the path
        // itself would be replaced too.
        return QStringLiteral("%1 is not owned by root (owner: %2)").arg(entry, owner) + refusing;
    case Kind::groupWritable:
        return QStringLiteral("%1 is writable by the group %2").arg(entry, group) + refusing;
    case Kind::othersWritable:
        return QStringLiteral("%1 is writable by others").arg(entry) + refusing;
    case Kind::notRegular:
        return QStringLiteral("%1 is not a regular file or folder").arg(entry) + refusing;
    }
    return QString();
}

std::optional<ToolTrustProblem> toolTrustProblem(const QString &path)
{
    using Kind = ToolTrustProblem::Kind;
    if (!path.startsWith(QLatin1Char('/')))
        return ToolTrustProblem{Kind::notAbsolute, path, {}, {}};
    // The path that is checked is the path that runs, so it must already be the real one:
    // a cleaned-up spelling could name another file than the one the shell opens.
    const QStringList parts = path.mid(1).split(QLatin1Char('/'));
    // "/opt//tool" splits into "opt", "" and "tool" and stops here; a trailing slash or "/" alone
    // leaves an empty part as well.
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return ToolTrustProblem{Kind::notPlain, path, {}, {}};
    }
    // From the root down: each step inspects the very entry that the next one lies in.
    const auto inspect = [](const QString &entry, bool last) -> std::optional<ToolTrustProblem> {
        struct stat st {};
        const QByteArray native = QFile::encodeName(entry);
        // lstat reports on a link itself where stat would follow it, so the next test depends on
        // it.
        if (::lstat(native.constData(), &st) != 0)
            return ToolTrustProblem{Kind::cannotInspect, entry, {}, {}};
        // Tested before the permission bits, because Linux gives links mode 0777 and they would be
        // reported as group writable.
        if (S_ISLNK(st.st_mode))
            return ToolTrustProblem{Kind::symbolicLink, entry, {}, {}};
        if (st.st_uid != 0)
            return ToolTrustProblem{Kind::notOwnedByRoot, entry, userName(st.st_uid), {}};
        if (st.st_mode & S_IWGRP)
            return ToolTrustProblem{Kind::groupWritable, entry, {}, groupName(st.st_gid)};
        if (st.st_mode & S_IWOTH)
            return ToolTrustProblem{Kind::othersWritable, entry, {}, {}};
        if (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode))
            return ToolTrustProblem{Kind::notRegular, entry, {}, {}};
        return std::nullopt;
    };
    // The root folder has no component of its own in the list, so it is inspected separately.
    if (auto problem = inspect(QStringLiteral("/"), false))
        return problem;
    QString current;
    // For "/usr/bin/x" this inspects "/usr", "/usr/bin" and then "/usr/bin/x", the only one that
    // must be a regular file.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        current += QLatin1Char('/') + parts[i];
        if (auto problem = inspect(current, i == parts.size() - 1))
            return problem;
    }
    return std::nullopt;
}

std::optional<QString> untrustedToolReason(const QString &path)
{
    if (const std::optional<ToolTrustProblem> problem = toolTrustProblem(path))
        return problem->describe();
    return std::nullopt;
}

} // namespace testvale
