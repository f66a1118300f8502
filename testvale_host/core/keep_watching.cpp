/*
 * Keeps one on/off choice between runs. The notifier takes its first value from the store behind
 * hostKeepWatchingStoreProvider, and each change goes to its state first and to the store second.
 * Without a file path the file store loads and saves nothing.
 */
#include <testvale_host/core/keep_watching.h>

#include <testvale_host/core/run_history.h>
#include <testvale_host/core/small_file.h>
#include <testvale_host/core/whole_save.h>

#include <QDir>
#include <QFileInfo>

namespace testvale {

std::optional<bool> FileKeepWatchingStore::load()
{
    if (!m_file)
        return std::nullopt;
    const std::optional<QByteArray> bytes = readSmallRegularFile(*m_file, 64);
    if (!bytes)
        return std::nullopt;
    // save() ends the word with a newline, so it has to go before comparing. Case counts: "ON"
    // reads as never set.
    const QByteArray word = bytes->trimmed();
    if (word == "on")
        return true;
    if (word == "off")
        return false;
    return std::nullopt;
}

void FileKeepWatchingStore::save(bool on)
{
    if (!m_file)
        return;
    const QString folder = QFileInfo(*m_file).absolutePath();
    // Only a folder made here is narrowed to its owner; one that already exists keeps its
    // permissions.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A failed save is only logged, so the running state keeps the new choice although the file
    // does not.
    if (const std::optional<QString> failed = saveWhole(*m_file, on ? QByteArrayLiteral("on\n") : QByteArrayLiteral("off\n")))
        qWarning("The watch setting could not be saved in %s: %s", qPrintable(*m_file), qPrintable(*failed));
}

std::optional<QString> defaultKeepWatchingFile()
{
    const std::optional<QString> history = defaultRunHistoryFile();
    if (!history)
        return std::nullopt;
    return QFileInfo(*history).path() + QStringLiteral("/keep-watching");
}

bool HostKeepWatching::build()
{
    return ref().read(hostKeepWatchingStoreProvider)->load().value_or(false);
}

void HostKeepWatching::set(bool on)
{
    // An unchanged value writes nothing: set(false) on a fresh start creates no file.
    if (state() == on)
        return;
    setState(on);
    ref().read(hostKeepWatchingStoreProvider)->save(on);
}

const state::Provider<std::shared_ptr<HostKeepWatchingStore>> hostKeepWatchingStoreProvider(
    "hostKeepWatchingStoreProvider",
    [](state::Ref) -> std::shared_ptr<HostKeepWatchingStore> { return std::make_shared<FileKeepWatchingStore>(defaultKeepWatchingFile()); });

const state::NotifierProvider<HostKeepWatching> hostKeepWatchingProvider(
    "hostKeepWatchingProvider", [] { return std::make_unique<HostKeepWatching>(); });

} // namespace testvale
