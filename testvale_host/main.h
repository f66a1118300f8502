#pragma once

#include <testvale_host/app_export.h>
#include <testvale_host/core/providers.h>

#include <orvan_ui/components/feedback.h>

#include <QPointer>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace testvale {

class BuiltinVietnamese;
class HostNavigator;
class HostPage;
class StatusTray;


// The application root: theme, language, the catalogue for every view, the navigator with
// the host page as its home, and the message area for toasts.
class APP_EXPORT TestvaleHostApp final : public QWidget {
    Q_OBJECT
public:
    explicit TestvaleHostApp(std::unique_ptr<state::ProviderContainer> container, QWidget *parent = nullptr);
    ~TestvaleHostApp() override;

    state::ProviderContainer *container() const { return m_container.get(); }
    HostNavigator *navigator() const { return m_navigator; }
    orvan::ui::MessageArea *messageArea() const { return m_messages; }
    HostPage *hostPage() const { return m_page; }
    // The status icon, where the platform has a tray (made when the window first shows).
    StatusTray *statusTray() const { return m_tray; }

protected:
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyLocale(const QLocale &locale);

    std::unique_ptr<state::ProviderContainer> m_container;
    HostNavigator *m_navigator = nullptr;
    orvan::ui::MessageArea *m_messages = nullptr;
    HostPage *m_page = nullptr;
    StatusTray *m_tray = nullptr; // owned; goes before the container
    QPointer<QWidget> m_framed; // the window whose frames are laid out to the end first
    std::unique_ptr<BuiltinVietnamese> m_builtinVi;
    // Qt's own translations for the other languages, where the system has them.
    std::unique_ptr<QTranslator> m_qtTexts;
};

// Ties every tool run to the engine's pending work, so that the process ends only after the
// last run has come back (the read-only ones are ended with the window; actions finish).
APP_EXPORT void keepProcessWhileRunsAreUnderWay();

// The runs the start begins before any view exists (the language settled first, for the
// tool's --lang): the status read, the machine check and, when the last status said the
// server was installed, the update check. `holder` keeps them until the page watches them.
APP_EXPORT void startEarlyRuns(state::ProviderContainer &container, QObject *holder);

} // namespace testvale

namespace orvan::engine {
struct AppHost;
}

// The entry point the engine calls.
extern "C" APP_EXPORT void orvan_app_main(orvan::engine::AppHost *host);
