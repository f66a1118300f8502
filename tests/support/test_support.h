#pragma once

// Helpers shared by the suites: fixture tools written as small sh scripts, reading what they
// recorded, and waiting on coroutines with a deadline.

#include <support/await.h>
#include <testvale_host/core/host_cli.h>
#include <testvale_host/core/reachability.h>

#include <QHostAddress>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>

namespace testsupport {

// Puts one of the things an outside program may leave at a file's path, none of which a bounded
// read may block on or load: a FIFO, a link to /dev/zero, a sparse gigabyte, a folder.
// False when `kind` is none of these or the thing could not be made.
inline bool makeUnreadableEntry(const QString &file, const QString &kind)
{
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0;
    if (kind == QLatin1String("devzero"))
        return QFile::link(QStringLiteral("/dev/zero"), file);
    if (kind == QLatin1String("gigabyte"))
        return QFile(file).open(QIODevice::WriteOnly) && QFile::resize(file, 1LL << 30);
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(file);
    return false;
}

// Only this machine: "localhost" or a numeric loopback address (no name is looked up).
inline bool isLoopbackTarget(const QUrl &url)
{
    const QString host = url.host();
    if (host == QLatin1String("localhost"))
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// The address probe as the suites run it: it never contacts anything off this machine, not
// even a name server, whatever addresses a fixture's status holds.
inline testvale::HostReachabilitySettings loopbackProbe(testvale::HostReachabilitySettings s = {})
{
    s.mayContact = &isLoopbackTarget;
    return s;
}

// The osascript stand-in, by its absolute path, spoken to in macOS's form: the launcher is
// never looked up on PATH.
inline testvale::ElevationLauncher standinLauncher()
{
    return {QStringLiteral(STANDIN_DIR "/osascript"), testvale::ElevationForm::osascript};
}

// The pkexec stand-in, spoken to in polkit's form (the Linux build's own).
inline testvale::ElevationLauncher pkexecStandin()
{
    return {QStringLiteral(STANDIN_DIR "/pkexec"), testvale::ElevationForm::pkexec};
}

// The elevated path without the ownership check, which fixture tools in /tmp cannot pass.
inline std::optional<QString> trustAll(const QString &)
{
    return std::nullopt;
}

// Puts `bytes` at `path` by renaming a finished file into place: a tool that reads the file
// while a test changes it sees the old text or the new one, never a half-written one.
inline void writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        qFatal("cannot write %s", qPrintable(path));
}

// Writes an executable /bin/sh script at dir/name and gives its path.
inline QString writeScript(const QString &dir, const QString &name, const QString &body)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write("#!/bin/sh\n");
    f.write(body.toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                     | QFile::ReadOther | QFile::ExeOther);
    return path;
}

// Shell-quotes one word for the fixture scripts.
inline QString sh(const QString &word)
{
    QString w = word;
    w.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + w + QLatin1Char('\'');
}

// A tool that records its arguments in dir/calls, optionally sleeps, prints `stdoutText`
// and exits with `exitCode`.
struct ToolSpec {
    ToolSpec(QString out = {}, int code = 0, double sleep = 0, QString err = {})
        : stdoutText(std::move(out))
        , exitCode(code)
        , sleepSeconds(sleep)
        , stderrText(std::move(err))
    {
    }
    QString stdoutText;
    int exitCode;
    double sleepSeconds;
    QString stderrText;
};

// Each call goes into a file of its own, named by the time it started, so runs that overlap
// cannot mix their records.
inline QString recordLine(const QString &dir)
{
    return QStringLiteral("printf '%s\\0' \"$@\" > %1/call.$(date +%s%N).$$\n").arg(sh(dir));
}

inline QString writeTool(const QString &dir, const ToolSpec &spec, const QString &name = QStringLiteral("tool"))
{
    QString body = recordLine(dir);
    if (spec.sleepSeconds > 0)
        body += QStringLiteral("sleep %1\n").arg(spec.sleepSeconds);
    if (!spec.stdoutText.isEmpty())
        body += QStringLiteral("printf '%s' %1\n").arg(sh(spec.stdoutText));
    if (!spec.stderrText.isEmpty())
        body += QStringLiteral("printf '%s' %1 >&2\n").arg(sh(spec.stderrText));
    body += QStringLiteral("exit %1\n").arg(spec.exitCode);
    return writeScript(dir, name, body);
}

// The argument lists the recording tools of `dir` received, in call order.
inline QList<QStringList> recordedCalls(const QString &dir)
{
    QList<QStringList> calls;
    const QStringList files = QDir(dir).entryList({QStringLiteral("call.*")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile f(dir + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QByteArray r = f.readAll();
        if (r.endsWith('\0'))
            r.chop(1);
        QStringList args;
        for (const QByteArray &a : r.split('\0'))
            args << QString::fromUtf8(a);
        calls << args;
    }
    return calls;
}

} // namespace testsupport
