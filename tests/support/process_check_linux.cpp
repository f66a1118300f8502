/*
 * Answers questions about processes by reading the text files under /proc, so no helper program is
 * started. The group listing walks the numeric folders there and puts each one through procStat,
 * so both rest on one parse of the stat line.
 */
#include "process_check.h"

#include <QDir>

namespace testsupport {

std::optional<ProcStat> procStat(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = f.readAll();
    const qsizetype close = line.lastIndexOf(')'); // the name may hold spaces and brackets
    if (close < 0)
        return std::nullopt;
    // Skips the bracket and the space after it: from "4242 (a) b) S 1 4200 ..." the rest begins S,
    // 1, 4200, so rest[0] is the state and rest[2] the group.
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (rest.size() < 3)
        return std::nullopt;
    return ProcStat{rest[0].isEmpty() ? char(0) : rest[0][0], rest[2].toLongLong()};
}

QList<qint64> groupMembers(qint64 pgid)
{
    QList<qint64> members;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok)
            continue;
        // A process may end after the listing was taken; procStat then gives nothing and it is
        // left out.
        const auto st = procStat(pid);
        if (st && st->pgid == pgid && st->state != 'Z' && st->state != 'X')
            members << pid;
    }
    return members;
}

QString commandLineOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll().replace('\0', ' ')).trimmed();
}

std::optional<QByteArray> environmentOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

std::optional<QByteArray> mappedFiles()
{
    QFile f(QStringLiteral("/proc/self/maps"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray paths;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // Anonymous mappings and names such as [heap] hold no slash and are dropped.
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0)
            paths += line.mid(slash) + '\n';
    }
    return paths;
}

} // namespace testsupport
