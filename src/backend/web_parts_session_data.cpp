#include "backend/web_parts_session_data.h"

#include "backend/web_parts.h"
#include "backend/web_parts_loader.h"
#include "platform/web_storage.h"

WebPartsSessionData &WebPartsSessionData::shared()
{
    static WebPartsSessionData instance(WebStorage::defaultBaseFolder());
    return instance;
}

void WebPartsSessionData::clearAll()
{
    if (WebParts *parts = WebPartsLoader::loaded())
        parts->clearSessionData();
    else
        WebStorage::discardCurrentSession(m_baseFolder);
}
