#pragma once

#include "welcome/concierge_service.h"

#include <QList>
#include <QStringList>

#include <chrono>

// The built-in concierge: a fixed question-and-answer bank searched by keywords, with a fallback
// built from the current chapter's page. Nothing here talks to the network.
class LocalConciergeService final : public ConciergeService {
public:
    struct QAEntry {
        // Lower-case keywords, each matched as a plain substring of the lower-cased question.
        QStringList matches;
        QString answer;
    };

    // Every answer waits this long first, so a reply never flashes up before the question settles.
    static constexpr std::chrono::milliseconds pause{400};

    // The bank, in the order it is searched; built once and shared by every instance.
    static const QList<QAEntry> &qa();

    QCoro::Task<QString> answer(QString question, WelcomeChapter currentChapter) override;

    // The answer without the pause: the first bank entry with a keyword anywhere in the lower-cased
    // question, else fallback(currentChapter).
    static QString reply(const QString &question, WelcomeChapter currentChapter);
    // What the concierge says when no keyword matches: the chapter's title, lede and first link.
    static QString fallback(WelcomeChapter currentChapter);
};
