/*
 * Answers the same process questions by running ps and splitting its columns on whitespace. A
 * failed run gives empty text, which the callers turn into no value, an empty list or an empty
 * string.
 */
#include "process_check.h"

#include <QProcess>

namespace testsupport {

namespace {
// ps's answer, header left out; empty when it fails (no such process among them).
QByteArray ps(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ps"), args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}
} // namespace

std::optional<ProcStat> procStat(qint64 pid)
{
    const QList<QByteArray> f =
        ps({QStringLiteral("-o"), QStringLiteral("stat="), QStringLiteral("-o"), QStringLiteral("pgid="),
            QStringLiteral("-p"), QString::number(pid)})
            .simplified()
            .split(' ');
    // Empty output still splits into one empty field, so the size check catches it. "Ss   4200"
    // becomes Ss and 4200, giving state S and group 4200.
    if (f.size() < 2 || f[0].isEmpty())
        return std::nullopt;
    return ProcStat{f[0][0], f[1].toLongLong()};
}

QList<qint64> groupMembers(qint64 pgid)
{
    QList<qint64> members;
    const QByteArray all = ps({QStringLiteral("-A"), QStringLiteral("-o"), QStringLiteral("pid="), QStringLiteral("-o"),
                               QStringLiteral("pgid="), QStringLiteral("-o"), QStringLiteral("stat=")});
    for (const QByteArray &line : all.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // The text after the last newline yields a single field, so the size is tested before the
        // columns are read.
        if (f.size() < 3 || f[1].toLongLong() != pgid || f[2].startsWith('Z'))
            continue;
        members << f[0].toLongLong();
    }
    return members;
}

QString commandLineOf(qint64 pid)
{
    // -ww lifts ps's width limit, so long command lines are not cut.
    return QString::fromLocal8Bit(
               ps({QStringLiteral("-ww"), QStringLiteral("-o"), QStringLiteral("args="), QStringLiteral("-p"), QString::number(pid)}))
        .trimmed();
}

std::optional<QByteArray> environmentOf(qint64)
{
    return std::nullopt;
}

std::optional<QByteArray> mappedFiles()
{
    return std::nullopt;
}

} // namespace testsupport
