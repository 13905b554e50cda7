#pragma once

#include <QCoroTask>

#include <chrono>

// Waits the given time with a precise timer. Qt's default timers are coarse (up to 5 % early or
// late), which is too loose for the few-second waits whose length the program promises.
QCoro::Task<> preciseDelay(std::chrono::milliseconds duration);
