#pragma once

// Whether processes a fixture tool left behind are still alive, by pid or by process group.

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <optional>

namespace testsupport {

// The state letter and the process group of a live process, from /proc/<pid>/stat.
struct ProcStat {
    char state = 0;
    qint64 pgid = 0;
};

inline std::optional<ProcStat> procStat(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = f.readAll();
    const qsizetype close = line.lastIndexOf(')'); // the name may hold spaces and brackets
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (rest.size() < 3)
        return std::nullopt;
    return ProcStat{rest[0].isEmpty() ? char(0) : rest[0][0], rest[2].toLongLong()};
}

// A zombie waits only for its parent to reap it: it no longer runs.
inline bool processAlive(qint64 pid)
{
    const auto st = procStat(pid);
    return st && st->state != 'Z' && st->state != 'X';
}

// Live members of process group `pgid`.
inline QList<qint64> groupMembers(qint64 pgid)
{
    QList<qint64> members;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok)
            continue;
        const auto st = procStat(pid);
        if (st && st->pgid == pgid && st->state != 'Z' && st->state != 'X')
            members << pid;
    }
    return members;
}

// The pids a fixture wrote, one a line, into `file`.
inline QList<qint64> pidsIn(const QString &file)
{
    QList<qint64> pids;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (!l.trimmed().isEmpty())
            pids << l.trimmed().toLongLong();
    return pids;
}

// Every pid in `file` and every member of their groups has ended.
inline bool nothingLeftOf(const QString &file)
{
    const QList<qint64> pids = pidsIn(file);
    if (pids.isEmpty())
        return false; // the fixture never ran: nothing was proved
    for (qint64 pid : pids)
        if (processAlive(pid) || !groupMembers(pid).isEmpty())
            return false;
    return true;
}

} // namespace testsupport
