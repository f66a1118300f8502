/*
 * Looks up a variable in the parent process's environment through /proc, and names the calling
 * thread through prctl.
 */
#include <sys/prctl.h>
#include "caller_env.h"

#include <QFile>

#include <unistd.h>

namespace sim {

std::optional<QString> callerVariable(const QString &name)
{
    QFile environ(QStringLiteral("/proc/%1/environ").arg(::getppid()));
    if (!environ.open(QIODevice::ReadOnly))
        return std::nullopt;
    // With the '=' only the whole name matches: "HOME=" skips "HOMEPAGE=x".
    const QByteArray prefix = name.toUtf8() + '=';
    for (const QByteArray &entry : environ.readAll().split('\0')) {
        if (entry.startsWith(prefix))
            return QString::fromUtf8(entry.mid(prefix.size()));
    }
    return std::nullopt;
}

} // namespace sim

// Linux keeps at most 15 bytes of the name and silently drops the rest.
void sim::setProcessName(const char *name)
{
    ::prctl(PR_SET_NAME, name, 0, 0, 0);
}
