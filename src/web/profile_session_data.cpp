/*
 * Forwards session wipes to the web profile.
 */
#include "web/profile_session_data.h"

#include "web/web_profile.h"

ProfileSessionData &ProfileSessionData::shared()
{
    // The shared profile is never deleted, so this reference stays valid.
    static ProfileSessionData instance(WebProfile::shared());
    return instance;
}

void ProfileSessionData::clearAll()
{
    m_profile.clearAll();
}
