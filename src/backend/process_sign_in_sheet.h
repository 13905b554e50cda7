#pragma once

#include "backend/sign_in_exchange.h"

#include <QDialog>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <chrono>

class AuthStore;

// The sign-in sheet as the program presents it, while the web helper shows the real one: the web
// engine, and the memory it keeps for as long as its process lives, never comes into the program.
// To its presenter this is an ordinary sheet, sized as the real one and never drawn: showing it
// starts the helper with the place it was given (later showings move and show the helper's sheet
// again), hiding it hides the helper's sheet, and closing it lets the helper go. When the helper
// hands over a session the sheet installs it in the session store, lowers showingSignIn and
// closes (accepted); Cancel or Esc in the helper's sheet closes it (rejected). A helper that is
// missing, fails, hangs (no sign of life for SignInExchange::silenceLimit) or says something
// unreadable is ended and counts as a failed sign-in: a warning, and the sheet closes (rejected).
class ProcessSignInSheet : public QDialog {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds silenceLimit = SignInExchange::silenceLimit;
        // How long a helper let go may take to close its sheet and store its browser session.
        std::chrono::milliseconds exitGrace = std::chrono::seconds(10);
    };

    explicit ProcessSignInSheet(AuthStore &auth, QWidget *parent = nullptr);
    ~ProcessSignInSheet() override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    // The browser profile's base folder handed to the helper (tests use a temporary one).
    void setProfileFolder(const QString &folder) { m_profileFolder = folder; }
    // The helper program; empty: found with the web parts.
    void setHelperPath(const QString &path) { m_helperPath = path; }

    bool isHelperRunning() const { return m_process != nullptr; }

    // Comment mode as the program's windows have it: told to the helper when it starts and
    // whenever it changes.
    void setCommentMode(const SignInExchange::CommentMode &mode);
    SignInExchange::CommentMode commentMode() const { return m_commentMode; }
    // A comment pinned on the helper's sheet earlier in the run: told to the helper when it
    // starts, or at once when it runs. A pin of the same number is told once.
    void addPin(const SignInExchange::Pin &pin);

    // Asks the helper of every open sheet to clear its browser session (a sign-out while one is
    // open); false when no helper runs, so the caller clears the session on disk instead.
    static bool clearSessionDataOfOpenSheets();
    // Whether the helper of any sheet runs (and so has the browser profile open).
    static bool isAnyHelperRunning();

signals:
    // The helper ended without a session: missing, failed, hung or unreadable.
    void failed();
    // The helper's sheet changed comment mode (its tab, a comment pinned on it).
    void commentModeReported(const SignInExchange::CommentMode &mode);
    // A comment was pinned on the helper's sheet.
    void pinReported(const SignInExchange::Pin &pin);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void done(int result) override;

private:
    void startHelper();
    void send(const QByteArray &line);
    void readOutput();
    void helperFinished(int exitCode, QProcess::ExitStatus status);
    void fail(const char *why);
    void letHelperGo();

    AuthStore &m_auth;
    Timing m_timing;
    QString m_profileFolder;
    QString m_helperPath;
    QPointer<QProcess> m_process;
    QTimer m_silence;
    SignInExchange::CommentMode m_commentMode;
    QList<SignInExchange::Pin> m_pins;
    bool m_signedIn = false;
};
