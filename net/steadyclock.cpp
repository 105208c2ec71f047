/*
 * Counts milliseconds from the first steadyMs() call, on one timer shared process-wide.
 */
#include "net/steadyclock.h"

#include <QElapsedTimer>

namespace pm::net {

qint64 steadyMs()
{
    static const QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

} // namespace pm::net
