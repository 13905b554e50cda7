#pragma once

// Keeps the console to what a user needs: warnings and errors. Unless QUORUMDESK_DEBUG is set (to
// anything but 0), our own logging categories (quorumdesk.*) print no debug or info lines, the web
// engine's start-up report (qt.webenginecontext) is off, and Chromium logs only fatal errors.
// QT_LOGGING_RULES still wins over these rules, and a --log-level the user put in
// QTWEBENGINE_CHROMIUM_FLAGS is kept.
namespace ConsoleLog {

// Call before the application object exists (the web engine reads its flags when it starts).
void quietUnlessDebugging();

// Whether QUORUMDESK_DEBUG asks for everything.
bool debugging();

} // namespace ConsoleLog
