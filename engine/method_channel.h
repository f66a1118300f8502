#pragma once

// Method channels: named, asynchronous calls that carry only an operation name and plain
// values (bool, int, double, text, lists and maps of those). A call is answered later on the
// UI thread, never inside the caller's own stack frame.

#include <engine/engine_export.h>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

namespace orvan::engine {

// The handler's answer: a value, an error, or "not implemented".
class ORVAN_ENGINE_EXPORT MethodResult {
public:
    virtual ~MethodResult() = default;
    virtual void success(const QVariant &value = {}) = 0;
    virtual void error(const QString &code, const QString &message = {}) = 0;
    virtual void notImplemented() = 0;
};

struct MethodCall {
    QString method;
    QVariant arguments;
};

using MethodHandler = std::function<void(const MethodCall &call, std::shared_ptr<MethodResult> result)>;

// A call failed on the other side.
class ORVAN_ENGINE_EXPORT ChannelError : public std::runtime_error {
public:
    ChannelError(QString code, QString message);
    const QString code;
    const QString message;
};

// Nobody registered the channel, or its handler does not know the method.
class ORVAN_ENGINE_EXPORT MissingPluginError : public std::runtime_error {
public:
    MissingPluginError(const QString &channel, const QString &method);
};

// Keeps copies of only plain values; anything else is refused at the boundary.
ORVAN_ENGINE_EXPORT bool isPlainValue(const QVariant &value);

// The switchboard between the two sides: one handler per channel name.
class ORVAN_ENGINE_EXPORT Messenger final : public QObject {
    Q_OBJECT
public:
    explicit Messenger(QObject *parent = nullptr);
    // Calls still unanswered get "missing plug-in", so no caller waits for ever.
    ~Messenger() override;
    void setHandler(const QString &channel, MethodHandler handler);
    bool hasHandler(const QString &channel) const;

    // Delivers the call on a later turn of the event loop. `reply` gets (ok, value or error
    // code, message, missing) once the handler answers.
    struct Reply {
        enum Kind { Value, Error, Missing } kind = Value;
        QVariant value;
        QString code;
        QString message;
    };
    void send(const QString &channel, const MethodCall &call, std::function<void(Reply)> reply);

private:
    void finish(quint64 id, Reply reply);
    QHash<QString, MethodHandler> m_handlers;
    QHash<quint64, std::function<void(Reply)>> m_pending;
    quint64 m_nextId = 0;
};

// One named channel on a messenger.
class ORVAN_ENGINE_EXPORT MethodChannel {
public:
    MethodChannel(Messenger *messenger, QString name);
    const QString &name() const { return m_name; }
    void setMethodCallHandler(MethodHandler handler);
    // Throws MissingPluginError or ChannelError; otherwise gives the answer.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {});

private:
    QPointer<Messenger> m_messenger;
    QString m_name;
};

} // namespace orvan::engine
