/*
 * Starts a local single-shot timer, then suspends the coroutine until it fires.
 */
#include "precise_delay.h"

#include <QCoroTimer>
#include <QTimer>

QCoro::Task<> preciseDelay(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}
