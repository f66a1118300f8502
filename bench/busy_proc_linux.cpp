// The system's proc file system seen without one process, for bench-busy's port-holder case.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

// Fills `dir` with links to every process of /proc but this one, and to this process's own
// tables: a look for a socket this process holds walks every other process and finds nobody.
void mirrorProcWithoutSelf(const QString &dir)
{
    const QString proc = QStringLiteral("/proc");
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &entry : QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (numeric && entry != self)
            QFile::link(proc + QLatin1Char('/') + entry, dir + QLatin1Char('/') + entry);
    }
    QFile::link(proc + QStringLiteral("/self/net"), dir + QStringLiteral("/net"));
    QFile::link(proc + QStringLiteral("/self"), dir + QStringLiteral("/self"));
}
