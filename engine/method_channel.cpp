/*
 * Carries named calls to registered handlers through the event loop and brings one answer back.
 * invokeMethod passes a call to Messenger::send, which stores the reply callback under a fresh id
 * and queues the delivery. The handler gets a ReplyOnce, whose answer goes through finish to that
 * callback and wakes the waiting coroutine. Arguments and results must be plain values and are
 * copied on the way.
 */
#include <engine/method_channel.h>

#include <QCoro/QCoroSignal>
#include <QTimer>

namespace orvan::engine {

// The base text is built first, while c and m still hold their strings; code "A" and message "b"
// give "A: b".
ChannelError::ChannelError(QString c, QString m)
    : std::runtime_error((c + QStringLiteral(": ") + m).toStdString())
    , code(std::move(c))
    , message(std::move(m))
{
}

MissingPluginError::MissingPluginError(const QString &channel, const QString &method)
    : std::runtime_error(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel).toStdString())
{
}

bool isPlainValue(const QVariant &value)
{
    // Types are matched exactly: a QStringList is refused, while a QVariantList holding the same
    // strings passes.
    switch (value.typeId()) {
    // An invalid QVariant counts as plain, so a call without arguments or success() without a
    // value goes through.
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
        return true;
    case QMetaType::QVariantList:
        for (const QVariant &v : value.toList())
            if (!isPlainValue(v))
                return false;
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (!isPlainValue(it.value()))
                return false;
        return true;
    }
    default:
        return false;
    }
}

namespace {
// Detaches the value from the sender's data, so nothing is shared across the boundary.
QVariant deepCopy(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString s = v.toString();
        // Building from the raw characters forces a new buffer; copying the QString would share
        // the old one.
        return QVariant(QString(s.constData(), s.size()));
    }
    case QMetaType::QVariantList: {
        QVariantList out;
        for (const QVariant &e : v.toList())
            out << deepCopy(e);
        return out;
    }
    case QMetaType::QVariantMap: {
        QVariantMap out;
        const QVariantMap in = v.toMap();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(QString(it.key().constData(), it.key().size()), deepCopy(it.value()));
        return out;
    }
    default:
        return v;
    }
}

// Lets the first answer through and drops later ones; being destroyed unanswered counts as an
// error answer.
class ReplyOnce final : public MethodResult {
public:
    explicit ReplyOnce(std::function<void(Messenger::Reply)> reply)
        : m_reply(std::move(reply))
    {
    }
    ~ReplyOnce() override
    {
        if (m_reply) // a handler that never answers still must not leave the caller hanging
            error(QStringLiteral("NO_REPLY"), QStringLiteral("the handler dropped the call"));
    }
    void success(const QVariant &value) override
    {
        if (!isPlainValue(value))
            return error(QStringLiteral("BAD_VALUE"), QStringLiteral("only plain values cross channels"));
        deliver({Messenger::Reply::Value, deepCopy(value), {}, {}});
    }
    void error(const QString &code, const QString &message) override
    {
        deliver({Messenger::Reply::Error, {}, code, message});
    }
    void notImplemented() override { deliver({Messenger::Reply::Missing, {}, {}, {}}); }

private:
    void deliver(Messenger::Reply r)
    {
        if (!m_reply)
            return;
        // Emptied before the call, so a second answer made from inside the callback is dropped;
        // moving alone does not guarantee an empty std::function.
        auto reply = std::move(m_reply);
        m_reply = nullptr;
        reply(std::move(r));
    }
    std::function<void(Messenger::Reply)> m_reply;
};
} // namespace

Messenger::Messenger(QObject *parent)
    : QObject(parent)
{
}

void Messenger::setHandler(const QString &channel, MethodHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool Messenger::hasHandler(const QString &channel) const
{
    return m_handlers.contains(channel);
}

void Messenger::send(const QString &channel, const MethodCall &call, std::function<void(Reply)> reply)
{
    MethodCall copy{call.method, deepCopy(call.arguments)};
    const quint64 id = ++m_nextId;
    m_pending.insert(id, std::move(reply));
    if (!isPlainValue(copy.arguments)) {
        // Even a refusal waits for the event loop, so reply never runs inside send().
        QTimer::singleShot(0, this, [this, id] {
            finish(id, {Reply::Error, {}, QStringLiteral("BAD_VALUE"), QStringLiteral("only plain values cross channels")});
        });
        return;
    }
    QTimer::singleShot(0, this, [this, channel, copy, id] {
        // Looked up at delivery, so a handler set after send() but before this turn still gets the
        // call.
        auto it = m_handlers.find(channel);
        if (it == m_handlers.end()) {
            finish(id, {Reply::Missing, {}, {}, {}});
            return;
        }
        // A copy, because the handler may replace or remove itself in m_handlers while it runs.
        MethodHandler handler = it.value();
        QPointer<Messenger> self(this);
        handler(copy, std::make_shared<ReplyOnce>([self, id](Reply r) {
            if (self)
                self->finish(id, std::move(r));
        }));
    });
}

void Messenger::finish(quint64 id, Reply reply)
{
    // Taking the entry out first means a repeated or unknown id yields an empty function and
    // nothing is called.
    auto callback = m_pending.take(id);
    if (callback)
        callback(std::move(reply));
}

Messenger::~Messenger()
{
    const auto pending = std::move(m_pending);
    m_pending.clear();
    for (const auto &callback : pending)
        callback({Reply::Missing, {}, {}, {}});
}

MethodChannel::MethodChannel(Messenger *messenger, QString name)
    : m_messenger(messenger)
    , m_name(std::move(name))
{
}

void MethodChannel::setMethodCallHandler(MethodHandler handler)
{
    if (m_messenger)
        m_messenger->setHandler(m_name, std::move(handler));
}

namespace {
class PendingCall final : public QObject {
    Q_OBJECT
public:
    Messenger::Reply reply;
    bool done = false;
signals:
    void finished();
};
} // namespace

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments)
{
    if (!m_messenger)
        throw MissingPluginError(m_name, method);
    // What is used after a suspension is held in this coroutine's frame, so the MethodChannel may
    // be destroyed while the call waits.
    const QString channel = m_name;
    auto pending = std::make_unique<PendingCall>();
    // The coroutine owns pending; if it is destroyed while suspended, a late reply finds guard
    // null.
    QPointer<PendingCall> guard(pending.get());
    m_messenger->send(channel, MethodCall{method, arguments}, [guard](Messenger::Reply r) {
        if (!guard)
            return;
        guard->reply = std::move(r);
        guard->done = true;
        emit guard->finished();
    });
    QPointer<Messenger> messenger(m_messenger);
    // The 500 ms limit only paces the messenger check: after a timeout with the messenger alive
    // the loop waits again, so a slow handler has no deadline.
    while (!pending->done) {
        // The messenger may go away with its window; stop waiting then.
        auto r = co_await qCoro(pending.get(), &PendingCall::finished, std::chrono::milliseconds(500));
        Q_UNUSED(r);
        if (!pending->done && !messenger)
            throw MissingPluginError(channel, method);
    }
    switch (pending->reply.kind) {
    case Messenger::Reply::Missing:
        throw MissingPluginError(channel, method);
    case Messenger::Reply::Error:
        throw ChannelError(pending->reply.code, pending->reply.message);
    case Messenger::Reply::Value:
        break;
    }
    co_return pending->reply.value;
}

} // namespace orvan::engine

#include "method_channel.moc"
