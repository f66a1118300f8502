#pragma once

// Saving a file so that it is either all there or not replaced at all. The new content goes
// to a file beside the old one, which takes its place only once every byte was written and
// flushed; on any failure the old file stays as it was. Qt 6.4's QSaveFile::commit() can
// answer true after a write failed (a full disk): its error() is asked as well.

#include <testvale_host/core/export.h>

#include <QByteArray>
#include <QString>

#include <optional>

class QSaveFile;

namespace testvale {

// What kept a save from being made, as far as the panel tells it apart.
enum class SaveProblem { diskFull, notWritable, other };

// The kind of problem the system's words for a failed save (QFileDevice::errorString) name.
TESTVALE_CORE_EXPORT SaveProblem saveProblemOf(const QString &systemText);

// Nothing when `bytes` are saved at `path`; else the system's words for what failed.
TESTVALE_CORE_EXPORT std::optional<QString> saveWhole(const QString &path, const QByteArray &bytes);

// The same steps on a save file the caller opened or set up (tests give one whose device
// fails); it is committed on success and its writing cancelled on failure.
TESTVALE_CORE_EXPORT std::optional<QString> finishWholeSave(QSaveFile &file, const QByteArray &bytes);

} // namespace testvale
