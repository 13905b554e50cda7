#pragma once

// How long a test waits for what runs outside it (the web engine, a helper process, the keyring,
// the session bus) before it calls the wait a hang. Such a wait detects a hang; it is not a timing:
// on a loaded machine these are many times slower than usual, and a correct build must still pass.
// A minute, multiplied by QUORUMDESK_TEST_DEADLINE_SCALE when that is set to a whole number above 1
// (a sanitized build on a busy machine).

#include <QtGlobal>

#include <chrono>

namespace TestDeadline {

inline int scale()
{
    bool ok = false;
    const int factor = qEnvironmentVariableIntValue("QUORUMDESK_TEST_DEADLINE_SCALE", &ok);
    return ok && factor > 1 ? factor : 1;
}

// In milliseconds, for QSignalSpy::wait, QTest::qWaitFor, QTRY_*_WITH_TIMEOUT and QProcess.
inline int ms()
{
    return 60000 * scale();
}

inline std::chrono::milliseconds duration()
{
    return std::chrono::milliseconds(ms());
}

} // namespace TestDeadline
