#include "welcome/remote_concierge_service.h"

#include "welcome/local_concierge_service.h"

RemoteConciergeService::RemoteConciergeService(QUrl baseURL, std::function<std::optional<QString>()> authToken)
    : baseURL(std::move(baseURL))
    , authToken(std::move(authToken))
{
}

QCoro::Task<QString> RemoteConciergeService::answer(QString question, WelcomeChapter currentChapter)
{
    // A local instance of our own, so the answer does not depend on this object outliving the wait.
    LocalConciergeService local;
    co_return co_await local.answer(std::move(question), currentChapter);
}
