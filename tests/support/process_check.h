#pragma once

// Whether processes a fixture tool left behind are still alive, by pid or by process group,
// and what a process runs with. The platform's part is in process_check_linux.cpp (the proc
// file system) or process_check_posix.cpp (ps), chosen by CMake.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <optional>

namespace testsupport {

// The state letter (ps's first STAT letter: Z for a zombie) and the process group of a process.
struct ProcStat {
    char state = 0;
    qint64 pgid = 0;
};

// Nothing when no such process exists.
std::optional<ProcStat> procStat(qint64 pid);
// Live members of process group `pgid` (zombies left out).
QList<qint64> groupMembers(qint64 pgid);
// The program and its arguments, joined by spaces; empty when no such process exists.
QString commandLineOf(qint64 pid);
// The NUL-separated environment of a process of ours; nothing where the platform does not show it.
std::optional<QByteArray> environmentOf(qint64 pid);
// The paths of the files this process has mapped, one a line; nothing where the platform does
// not show them.
std::optional<QByteArray> mappedFiles();

// A zombie waits only for its parent to reap it: it no longer runs.
inline bool processAlive(qint64 pid)
{
    if (pid <= 1)
        return false;
    const auto st = procStat(pid);
    return st && st->state != 'Z' && st->state != 'X';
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
