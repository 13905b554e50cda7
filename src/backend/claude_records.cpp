#include "backend/claude_records.h"

ClaudeStatus ClaudeStatus::read(Json::Reader &reader)
{
    ClaudeStatus s;
    s.inFlight = reader.boolean(QStringLiteral("inFlight"));
    s.status = reader.string(QStringLiteral("status"));
    s.url = reader.optString(QStringLiteral("url"));
    s.needsCode = reader.boolean(QStringLiteral("needsCode"));
    s.errorMessage = reader.optString(QStringLiteral("errorMessage"));
    s.credentialsPresent = reader.boolean(QStringLiteral("credentialsPresent"));
    return s;
}

QJsonObject ClaudeStatus::toJson() const
{
    return Json::Writer()
        .set(QStringLiteral("inFlight"), inFlight)
        .set(QStringLiteral("status"), status)
        .setOptional(QStringLiteral("url"), url)
        .set(QStringLiteral("needsCode"), needsCode)
        .setOptional(QStringLiteral("errorMessage"), errorMessage)
        .set(QStringLiteral("credentialsPresent"), credentialsPresent)
        .object();
}
