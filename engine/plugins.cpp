#include <engine/plugins.h>

#include <QCoro/QCoroTimer>

#include <chrono>

namespace orvan::engine {

Plugin::~Plugin() = default;
WindowManagerFacility::~WindowManagerFacility() = default;
UrlOpenerFacility::~UrlOpenerFacility() = default;
DisplayEnumerator::~DisplayEnumerator() = default;

PluginError::PluginError(QString c, QString m)
    : std::runtime_error((c + QStringLiteral(": ") + m).toStdString())
    , code(std::move(c))
    , message(std::move(m))
{
}

MissingPluginError::MissingPluginError(const QString &plugin)
    : std::runtime_error(QStringLiteral("no plug-in answers for %1").arg(plugin).toStdString())
{
}

QCoro::Task<void> laterTurn()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace orvan::engine
