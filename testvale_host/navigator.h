#pragma once

#include "app_export.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace testvale {

// The route stack over the window's content: pages fill it; dialogs count as routes too, so
// a view can tell whether its page is the top-most one.
class APP_EXPORT HostNavigator final : public QWidget {
    Q_OBJECT
public:
    explicit HostNavigator(QWidget *parent = nullptr);

    // Shows `page` over the current one at once (no transition).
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
    QList<QPointer<QWidget>> m_routes;
};

// The window's message area: the host of toasts, lying over everything.
class APP_EXPORT MessageArea final : public QWidget {
    Q_OBJECT
public:
    explicit MessageArea(QWidget *parent);
    // Takes `toast` and shows it; the toast shown before is removed at once.
    void showToast(QWidget *toast);
    QWidget *currentToast() const { return m_current; }
    void removeCurrent();
    // Lays the toast out again (after the window changed size).
    void relayout();
    static MessageArea *of(const QWidget *view);

signals:
    void toastChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_current;
};

} // namespace testvale
