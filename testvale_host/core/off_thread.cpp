#include <testvale_host/core/off_thread.h>

#include <QThreadPool>

namespace testvale::detail {

QThreadPool *parsingPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool; // never destroyed: a job may still run as the process ends
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(10000);
        p->setObjectName(QStringLiteral("testvale-parsing"));
        return p;
    }();
    return pool;
}

} // namespace testvale::detail
