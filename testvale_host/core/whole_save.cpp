#include <testvale_host/core/whole_save.h>

#include <QSaveFile>

#include <cerrno>

namespace testvale {

SaveProblem saveProblemOf(const QString &systemText)
{
    // Qt words a failed write or open with the system's own text for its errno.
    for (int e : {ENOSPC, EDQUOT})
        if (systemText == qt_error_string(e))
            return SaveProblem::diskFull;
    for (int e : {EACCES, EPERM, EROFS})
        if (systemText == qt_error_string(e))
            return SaveProblem::notWritable;
    return SaveProblem::other;
}

namespace {
QString reasonOf(const QSaveFile &file)
{
    const QString s = file.errorString();
    return s.isEmpty() ? QStringLiteral("write error") : s;
}
} // namespace

std::optional<QString> finishWholeSave(QSaveFile &file, const QByteArray &bytes)
{
    if (!file.isOpen() && !file.open(QIODevice::WriteOnly))
        return reasonOf(file);
    // Each step is checked before the next: a short write or a failed flush must never reach
    // commit(), which would put a cut file in the old one's place.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        const QString why = reasonOf(file);
        file.cancelWriting();
        return why;
    }
    if (!file.commit() || file.error() != QFileDevice::NoError)
        return reasonOf(file);
    return std::nullopt;
}

std::optional<QString> saveWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return reasonOf(file);
    return finishWholeSave(file, bytes);
}

} // namespace testvale
