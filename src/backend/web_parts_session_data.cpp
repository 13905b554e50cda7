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
