#pragma once

#include <testvale_host/app_export.h>

#include <orvan_ui/components/feedback.h>
#include <orvan_ui/components/modal.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace testvale {

using orvan::ui::MessageArea;

// The route stack over the window's content: pages fill it; dialogs count as routes too, so
// a view can tell whether its page is the top-most one.
class APP_EXPORT HostNavigator final : public QWidget {
    Q_OBJECT
public:
    explicit HostNavigator(QWidget *parent = nullptr);
    ~HostNavigator() override;

    // Shows `page` over the current one at once (no transition); the page under it is hidden
    // until it comes back on top.
    void push(QWidget *page);
    void pushDialog(QWidget *dialog);
    // Removes a route; a page is deleted later, a dialog is left to its owner.
    void remove(QWidget *route);
    void setHome(QWidget *home);

    QWidget *topRoute() const;
    int routeCount() const;
    // The route that holds `view` (a page of this navigator, or a dialog).
    QWidget *routeOf(const QWidget *view) const;
    bool isTopMost(const QWidget *view) const;

    static HostNavigator *of(const QWidget *view);

signals:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void prune();
    void addRoute(QWidget *route);
    QList<QPointer<QWidget>> m_routes;
    // Where keyboard focus was when each page came on top: it goes back there when the page goes.
    QHash<const QWidget *, orvan::ui::FocusReturn> m_focusBefore;
    void returnFocus(const QWidget *route);
    // Only the top-most page shows: the ones under it are neither reached by Tab nor read.
    void showTopPageOnly();
};

} // namespace testvale
