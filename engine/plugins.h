#pragma once

// The runner's plug-ins as App sees them: one small interface per plug-in. Calls that the
// platform answers are asynchronous and complete on a later turn of the UI loop, never inside
// the caller's own stack frame; only plain values (truth values, texts) cross.

#include <engine/engine_export.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <stdexcept>

namespace orvan::engine {

class ORVAN_ENGINE_EXPORT Plugin {
public:
    virtual ~Plugin();
};

// A plug-in failed a call (an invalid URL, no main window, ...).
class ORVAN_ENGINE_EXPORT PluginError : public std::runtime_error {
public:
    PluginError(QString code, QString message);
    const QString code;
    const QString message;
};

// Nobody registered the plug-in, or it went away before it answered.
class ORVAN_ENGINE_EXPORT MissingPluginError : public std::runtime_error {
public:
    explicit MissingPluginError(const QString &plugin);
};

// Binds itself to the main window and switches it into and out of full screen.
class ORVAN_ENGINE_EXPORT WindowManagerFacility : public Plugin {
public:
    ~WindowManagerFacility() override;
    // Completes once the facility has bound itself to the main window.
    virtual QCoro::Task<void> ensureInitialized() = 0;
    // Completes when the window is in (or out of) full screen; asking for the mode in force
    // changes nothing. Throws PluginError when there is no window.
    virtual QCoro::Task<void> setFullScreen(bool fullScreen) = 0;
};

// Opens http, https, mailto and file URLs with the system's default handler.
class ORVAN_ENGINE_EXPORT UrlOpenerFacility : public Plugin {
public:
    ~UrlOpenerFacility() override;
    // True when the system opened the URL. Throws PluginError "INVALID_URL" for a text that
    // is no URL.
    virtual QCoro::Task<bool> launch(QString url) = 0;
};

// Lists the screens; registered by the runner, never asked by App.
class ORVAN_ENGINE_EXPORT DisplayEnumerator : public Plugin {
public:
    ~DisplayEnumerator() override;
    virtual int displayCount() const = 0;
};

// Completes on a later turn of the UI loop: where a plug-in answers. When `servedView` goes
// first (the window closes), it ends at once with MissingPluginError instead, so no caller
// waits for an answer that will never come.
ORVAN_ENGINE_EXPORT QCoro::Task<void> laterTurn(QObject *servedView = nullptr);

} // namespace orvan::engine
