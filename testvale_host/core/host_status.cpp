/*
 * Turns the tool's JSON output into plain value structs. Text or bytes first become a top-level
 * object through decodeJsonObject, then each fromJson picks out its members with the opt helpers.
 * Those share one rule: an absent or null member gives nullopt, which the caller may replace with
 * a default, while another JSON type throws JsonTypeError. JsonFormatError is kept for output
 * whose overall shape is wrong. Unknown members are ignored.
 */
#include <testvale_host/core/host_status.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace testvale {

JsonTypeError::JsonTypeError(const QString &key)
    : state::ProgrammingFault(QStringLiteral("JSON member \"%1\" has the wrong type").arg(key).toStdString())
{
}

JsonFormatError::JsonFormatError(const QString &what)
    : std::runtime_error(what.toStdString())
{
}

namespace {
QJsonObject objectOf(const QByteArray &utf8)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &err);
    if (err.error != QJsonParseError::NoError)
        throw JsonFormatError(QStringLiteral("not JSON: %1").arg(err.errorString()));
    if (!doc.isObject())
        throw JsonFormatError(QStringLiteral("the top level is not an object"));
    return doc.object();
}
} // namespace

QJsonObject decodeJsonObject(const QString &text)
{
    // Must not go through the byte overload: that one falls back to this one, and on bad input the
    // two would call each other without end.
    return objectOf(text.toUtf8());
}

QJsonObject decodeJsonObject(const QByteArray &bytes)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // Good output costs one parse and no QString copy; only failing output is parsed a second
    // time.
    if (err.error == QJsonParseError::NoError && doc.isObject())
        return doc.object();
    // The parser refuses bytes that are not UTF-8, which the text form reads with
    // replacement characters: any failure takes the text's way, which also gives its error.
    return decodeJsonObject(QString::fromUtf8(bytes));
}

namespace {

// Null counts as missing.
std::optional<QJsonValue> member(const QJsonObject &o, const QString &key)
{
    // value() gives Undefined for an absent key, which is why the test below looks for two kinds
    // of nothing.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return v;
}

std::optional<bool> optBool(const QJsonObject &o, const QString &key)
{
    auto v = member(o, key);
    if (!v)
        return std::nullopt;
    // Nothing is converted: 1 or "true" throws here instead of passing for true.
    if (!v->isBool())
        throw JsonTypeError(key);
    return v->toBool();
}

std::optional<QString> optString(const QJsonObject &o, const QString &key)
{
    auto v = member(o, key);
    if (!v)
        return std::nullopt;
    if (!v->isString())
        throw JsonTypeError(key);
    return v->toString();
}

// Any JSON number; a fraction is cut toward zero.
std::optional<qint64> optInteger(const QJsonObject &o, const QString &key)
{
    auto v = member(o, key);
    if (!v)
        return std::nullopt;
    if (!v->isDouble())
        throw JsonTypeError(key);
    // toInteger() returns its default for a number that is not whole or does not fit qint64, so
    // the sentinel means "convert by hand". A genuine minimum value looks the same, but the lower
    // bound check below gives it back unchanged.
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 exact = v->toInteger(sentinel);
    if (exact != sentinel)
        return exact;
    // 8080.9 arrives here, is cut to 8080.0 and returns 8080; -1.5 becomes -1.
    const double d = std::trunc(v->toDouble());
    // The bound is 2^63 as a double. The largest qint64 has no exact double and rounds up to it,
    // hence >=. Casting a double outside the range is undefined, so 1e300 has to be clamped before
    // the cast below.
    if (d >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

} // namespace

HostStatus HostStatus::fromJson(const QJsonObject &o)
{
    HostStatus s;
    s.installed = optBool(o, QStringLiteral("installed")).value_or(false);
    s.running = optBool(o, QStringLiteral("running")).value_or(false);
    s.responding = optBool(o, QStringLiteral("responding")).value_or(false);
    s.autostart = optBool(o, QStringLiteral("autostart")).value_or(false);
    s.version = optString(o, QStringLiteral("version"));
    s.build = optString(o, QStringLiteral("build"));
    s.cliVersion = optString(o, QStringLiteral("cliVersion")).value_or(QString());
    s.port = optInteger(o, QStringLiteral("port")).value_or(8080);
    // An absent or null list leaves urls empty. One element that is not a text rejects the whole
    // status, not just that element.
    if (auto urls = member(o, QStringLiteral("urls"))) {
        if (!urls->isArray())
            throw JsonTypeError(QStringLiteral("urls"));
        for (const QJsonValue &u : urls->toArray()) {
            // Elements must be texts to be shown as addresses.
            if (!u.isString())
                throw JsonTypeError(QStringLiteral("urls"));
            s.urls << u.toString();
        }
    }
    s.logDir = optString(o, QStringLiteral("logDir")).value_or(QString());
    // This and the free space stay optional so that "not reported" remains distinct from false and
    // from 0.
    s.rootExists = optBool(o, QStringLiteral("rootExists"));
    s.diskFreeBytes = optInteger(o, QStringLiteral("diskFreeBytes"));
    return s;
}

HostCheck HostCheck::fromJson(const QJsonObject &o)
{
    HostCheck c;
    optString(o, QStringLiteral("id")); // not used, but must be a text when present
    // Any text is kept as the level, known or not; only an absent or null one becomes "info".
    c.level = optString(o, QStringLiteral("level")).value_or(QStringLiteral("info"));
    c.title = optString(o, QStringLiteral("title")).value_or(QString());
    c.detail = optString(o, QStringLiteral("detail"));
    c.fix = optString(o, QStringLiteral("fix"));
    return c;
}

namespace {
QList<HostCheck> checksOf(const QJsonObject &top)
{
    // Read without member(), because here a missing list is an error and not a default: {} throws,
    // while {"checks": []} gives an empty list.
    const QJsonValue checks = top.value(QStringLiteral("checks"));
    if (checks.isUndefined() || checks.isNull())
        throw JsonFormatError(QStringLiteral("no \"checks\" list"));
    if (!checks.isArray())
        throw JsonTypeError(QStringLiteral("checks"));
    QList<HostCheck> list;
    for (const QJsonValue &el : checks.toArray()) {
        // A null element throws too, and one bad element discards the checks already read.
        if (!el.isObject())
            throw JsonTypeError(QStringLiteral("checks[]"));
        list << HostCheck::fromJson(el.toObject());
    }
    return list;
}
} // namespace

QList<HostCheck> parseHostChecks(const QString &stdoutText)
{
    return checksOf(decodeJsonObject(stdoutText));
}

QList<HostCheck> parseHostChecks(const QByteArray &stdoutBytes)
{
    return checksOf(decodeJsonObject(stdoutBytes));
}

// An empty object gives a value equal to empty(). The error text is carried as data beside the
// other members: its presence neither throws nor clears them.
HostUpdateInfo HostUpdateInfo::fromJson(const QJsonObject &o)
{
    HostUpdateInfo u;
    u.current = optString(o, QStringLiteral("current"));
    u.latest = optString(o, QStringLiteral("latest"));
    u.available = optBool(o, QStringLiteral("available")).value_or(false);
    u.error = optString(o, QStringLiteral("error"));
    return u;
}

} // namespace testvale
