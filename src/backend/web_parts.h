#pragma once

#include <QtPlugin>

class AuthStore;
class QDialog;
class QWidget;

// The parts of signing in that need the web engine, as the program sees them. They live in a plugin
// that is loaded the first time one is needed (WebPartsLoader), so that a program that never shows
// a web page never loads the engine.
class WebParts {
public:
    virtual ~WebParts() = default;
    // The sign-in sheet on the program's browser profile; the caller owns it and shows it with open().
    virtual QDialog *createSignInSheet(AuthStore &auth, QWidget *parent) = 0;
    // Removes what a sign-in left in the browser profile (cookies, HTTP cache, local storage).
    virtual void clearSessionData() = 0;
};

#define QuorumdeskWebParts_iid "app.quorumdesk.Quorumdesk.WebParts/1"
Q_DECLARE_INTERFACE(WebParts, QuorumdeskWebParts_iid)
