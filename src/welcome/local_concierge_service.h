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
        // Lower-case keywords, looked for in the lower-cased question as mentions() says.
        QStringList matches;
        QString answer;
    };

    // Every answer waits this long first, so a reply never flashes up before the question settles.
    static constexpr std::chrono::milliseconds pause{400};

    // The bank, in the order it is searched; built once and shared by every instance.
    static const QList<QAEntry> &qa();

    QCoro::Task<QString> answer(QString question, WelcomeChapter currentChapter) override;

    // Single words of up to this many letters match only as whole words (or with a plural "s").
    static constexpr qsizetype wholeWordLength = 5;

    // Whether the lower-cased question holds the keyword: a plain substring for phrases and longer
    // words, a whole word for short ones.
    static bool mentions(const QString &question, const QString &keyword);
    // The answer without the pause: the first bank entry with a keyword the lower-cased question
    // mentions, else fallback(currentChapter).
    static QString reply(const QString &question, WelcomeChapter currentChapter);
    // What the concierge says when no keyword matches: the chapter's title, lede and first link.
    static QString fallback(WelcomeChapter currentChapter);
};
