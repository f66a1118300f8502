/*
 * Holds the plug-in interfaces' destructors, their error types and a coroutine that resumes on a
 * later event-loop turn. laterTurn suspends on a local relay, which is settled by a zero timer or
 * by the served view's destruction, whichever comes first. Only when the view goes first does it
 * end in an exception.
 */
#include <engine/plugins.h>

#include <QCoro/QCoroSignal>
#include <QTimer>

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

namespace {
class TurnRelay final : public QObject {
    Q_OBJECT
public:
    bool turned = false;
    bool viewGone = false;
signals:
    void settled();
};
} // namespace

QCoro::Task<void> laterTurn(QObject *servedView)
{
    TurnRelay relay;
    // The relay is the context object here and in the connection below, so neither lambda runs
    // once this frame is gone.
    QTimer::singleShot(0, &relay, [r = &relay] {
        r->turned = true;
        emit r->settled();
    });
    if (servedView) {
        QObject::connect(servedView, &QObject::destroyed, &relay, [r = &relay] {
            r->viewGone = true;
            emit r->settled();
        });
    }
    // The relay lives in this frame; one of the two always comes.
    co_await qCoro(&relay, &TurnRelay::settled);
    if (!relay.turned)
        throw MissingPluginError(QStringLiteral("a plug-in whose window closed"));
}

} // namespace orvan::engine

#include "plugins.moc"
