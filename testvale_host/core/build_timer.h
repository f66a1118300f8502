#pragma once

#include <QPointer>
#include <QTimer>

#include <state/provider_container.h>

namespace testvale {

// A build's timer ends with the build: it is stopped before a rebuild and on disposal.
inline void stopOnDispose(const state::Ref &ref, QTimer *timer)
{
    QPointer<QTimer> guard(timer);
    ref.onDispose([guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
}

} // namespace testvale
