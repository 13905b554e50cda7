#pragma once

#include "backend/session_hooks.h"

#include <QString>

// The session state's view of the browser profile's stored data, which only the web helper opens:
// signing out clears it through the helper of an open sign-in sheet, which has it open, or else on
// disk without starting the web engine.
class WebPartsSessionData : public WebSessionData {
public:
    // On the program's browser profile folder.
    static WebPartsSessionData &shared();

    explicit WebPartsSessionData(const QString &baseFolder)
        : m_baseFolder(baseFolder)
    {
    }

    void clearAll() override;
    void clearAllButOpenSignIn() override;

private:
    QString m_baseFolder;
};
