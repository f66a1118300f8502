#pragma once

// What the platform's accessibility layer was told, recorded by an update handler that the
// suites install in place of the bridge (QAccessible::installUpdateHandler(&record)).

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>

namespace testsupport {

struct Event {
    QAccessible::Event type;
    QPointer<QObject> object;
    QString name;
};
inline QList<Event> g_events;

inline void record(QAccessibleEvent *e)
{
    QString name;
    if (QAccessibleInterface *i = e->accessibleInterface())
        name = i->text(QAccessible::Name);
    g_events.append({e->type(), e->object(), name});
}

} // namespace testsupport
