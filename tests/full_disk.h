#pragma once

// A real full file system for the save tests: a tiny tmpfs mounted on a temporary folder,
// holding the files a test puts there first and then filled to the last block. Mounting
// needs the rights to do so (the suites run as root here and in CI); where it cannot be
// had, `mounted()` is false and the test skips, saying why.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class FullDisk {
public:
    explicit FullDisk(int kib = 64)
    {
        if (!m_dir.isValid())
            return;
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=%1k,mode=0700").arg(kib), QStringLiteral("tmpfs"),
                                              m_dir.path()});
        m_mounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        if (!m_mounted)
            m_why = QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
    }
    ~FullDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const
    {
        return QStringLiteral("cannot mount a small tmpfs here (") + (m_why.isEmpty() ? QStringLiteral("no reason given") : m_why)
               + QStringLiteral("): the full-disk case needs the right to mount");
    }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    // Writes every block left into a filler file; gives whether the disk is then full.
    bool fill()
    {
        QFile filler(filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        // A last part smaller than a block may still fit.
        while (filler.write(block.left(1)) == 1) {
        }
        return true;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};

} // namespace testsupport
