#pragma once

#include "welcome/concierge_service.h"

#include <QUrl>

#include <functional>
#include <optional>

// A concierge meant to ask a server some day. Nothing creates one yet; until a server side exists it
// answers exactly as the built-in concierge does and uses neither field.
class RemoteConciergeService final : public ConciergeService {
public:
    RemoteConciergeService(QUrl baseURL, std::function<std::optional<QString>()> authToken);

    QCoro::Task<QString> answer(QString question, WelcomeChapter currentChapter) override;

    const QUrl baseURL;
    const std::function<std::optional<QString>()> authToken;
};
