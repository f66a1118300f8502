#pragma once

#include <testvale_host/core/export.h>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <state/async_value.h>

namespace testvale {

// A JSON member of the wrong type: a fault the tool will repeat, so it is not retried.
class TESTVALE_CORE_EXPORT JsonTypeError : public state::ProgrammingFault {
public:
    explicit JsonTypeError(const QString &key);
};

// Output that is not the expected JSON (not JSON at all, or not an object).
class TESTVALE_CORE_EXPORT JsonFormatError : public std::runtime_error {
public:
    explicit JsonFormatError(const QString &what);
};

// Parses `text` as JSON and requires an object at the top.
TESTVALE_CORE_EXPORT QJsonObject decodeJsonObject(const QString &text);
// The same from the tool's bytes, parsed as they are; bytes that are not UTF-8 are taken as
// the text above takes them (each bad sequence a replacement character).
TESTVALE_CORE_EXPORT QJsonObject decodeJsonObject(const QByteArray &bytes);

struct TESTVALE_CORE_EXPORT HostStatus {
    bool installed = false;
    bool running = false;
    bool responding = false;
    bool autostart = false;
    std::optional<QString> version;
    std::optional<QString> build;
    QString cliVersion;
    qint64 port = 8080;
    QStringList urls;
    QString logDir;
    std::optional<bool> rootExists;
    std::optional<qint64> diskFreeBytes;

    bool live() const { return running && responding; }
    bool operator==(const HostStatus &) const = default;

    // Throws JsonTypeError for a key present with another JSON type.
    static HostStatus fromJson(const QJsonObject &object);
};

struct TESTVALE_CORE_EXPORT HostCheck {
    QString level = QStringLiteral("info");
    QString title;
    std::optional<QString> detail;
    std::optional<QString> fix;

    bool operator==(const HostCheck &) const = default;
    static HostCheck fromJson(const QJsonObject &object);
};

// The "checks" list of the doctor output.
TESTVALE_CORE_EXPORT QList<HostCheck> parseHostChecks(const QString &stdoutText);
TESTVALE_CORE_EXPORT QList<HostCheck> parseHostChecks(const QByteArray &stdoutBytes);

struct TESTVALE_CORE_EXPORT HostUpdateInfo {
    std::optional<QString> current;
    std::optional<QString> latest;
    bool available = false;
    std::optional<QString> error;

    bool operator==(const HostUpdateInfo &) const = default;
    static HostUpdateInfo fromJson(const QJsonObject &object);
    static HostUpdateInfo empty() { return {}; }
};

} // namespace testvale
