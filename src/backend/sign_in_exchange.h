#pragma once

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

// What the program and the web helper say to each other while the helper shows the sign-in sheet.
// The program starts the helper with where the sheet goes; the helper writes a sign of life now and
// then and, once the page has handed over a session, one line with it; it exits with one of the
// codes below. Over its standard input the program moves, hides and shows the sheet, and asks it
// to clear the browser session; the end of that input (the program has gone or let the sheet go)
// closes the sheet. The session never appears on a command line.
namespace SignInExchange {

// What the sign-in page hands back through its callback address.
struct Session {
    QString token;
    std::optional<QString> email;

    bool operator==(const Session &) const = default;
};

// The helper's exit codes; any other end (a crash, a kill) is a failed sign-in.
constexpr int signedInExit = 0;
constexpr int cancelledExit = 1;
constexpr int wrongCallExit = 2;

// The sheet's size: its least and the one it opens with.
constexpr QSize minimumSize{480, 620};
constexpr QSize size{620, 620};

// The helper's sign of life, and how long the program waits without one before it counts the
// helper as hung and ends it.
constexpr std::chrono::milliseconds heartbeatInterval = std::chrono::seconds(2);
constexpr std::chrono::milliseconds silenceLimit = std::chrono::seconds(30);
inline const QByteArray heartbeatLine = QByteArrayLiteral("alive");

// The longest line either side reads; a longer one is a broken helper.
constexpr qint64 maxLineLength = 64 * 1024;

// The line (without its line feed) that hands over a session, and its reading: nullopt for a line
// that is no session or carries no usable token.
QByteArray sessionLine(const Session &session);
std::optional<Session> readSessionLine(const QByteArray &line);

// Comment mode, which the helper's sheet shares with the program's windows (the helper lays the
// comment layer on it): whether it is on, and how many comments this run has pinned, so that the
// numbers go on in either process. "comments ON COUNT", both ways: the program's mode when it
// starts the helper and whenever it changes, the helper's after each change (its sheet's tab, a
// comment pinned on it).
struct CommentMode {
    bool active = false;
    int counter = 0;

    bool operator==(const CommentMode &) const = default;
};
QByteArray commentsLine(const CommentMode &mode);
std::optional<CommentMode> readCommentsLine(const QByteArray &line);

// A comment pinned on the helper's sheet. A helper's pins go when it exits, so the helper tells
// the program of each one as it is pinned, and the program tells every helper it starts of those
// pinned before: the sheet shows them again whenever it is shown during the run. "pin " and a
// compact JSON object with n, x, y and text, both ways.
struct Pin {
    int n = 0;
    double x = 0;
    double y = 0;
    QString text;

    bool operator==(const Pin &) const = default;
};
QByteArray pinLine(const Pin &pin);
std::optional<Pin> readPinLine(const QByteArray &line);

// Commands on the helper's input, one a line.
inline const QByteArray hideCommand = QByteArrayLiteral("hide");
inline const QByteArray clearCommand = QByteArrayLiteral("clear");
// "show X Y": the sheet's frame goes to X, Y and comes to the front.
QByteArray showCommand(const QPoint &topLeft);
std::optional<QPoint> readShowCommand(const QByteArray &line);

} // namespace SignInExchange
