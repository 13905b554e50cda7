#include "backend/web_parts_session_data.h"

#include "backend/process_sign_in_sheet.h"
#include "platform/web_storage.h"

WebPartsSessionData &WebPartsSessionData::shared()
{
    static WebPartsSessionData instance(WebStorage::defaultBaseFolder());
    return instance;
}

void WebPartsSessionData::clearAll()
{
    if (!ProcessSignInSheet::clearSessionDataOfOpenSheets())
        WebStorage::discardCurrentSession(m_baseFolder);
}

void WebPartsSessionData::clearAllButOpenSignIn()
{
    // The helper of an open sheet has the profile open: its data is the sign-in under way.
    if (!ProcessSignInSheet::isAnyHelperRunning())
        WebStorage::discardCurrentSession(m_baseFolder);
}
