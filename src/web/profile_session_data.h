#pragma once

#include "backend/session_hooks.h"

class WebProfile;

// The session state's view of the shared web profile: signing out wipes what the sign-in left in it.
class ProfileSessionData : public WebSessionData {
public:
    // On WebProfile::shared().
    static ProfileSessionData &shared();

    explicit ProfileSessionData(WebProfile &profile)
        : m_profile(profile)
    {
    }

    void clearAll() override;

private:
    WebProfile &m_profile;
};
