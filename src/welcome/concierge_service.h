#pragma once

#include "welcome/welcome_chapter.h"

#include <QCoroTask>
#include <QString>

// The assistant beside the welcome tour: one reply per question, given the chapter on screen.
// An answer may take time but never fails; the caller awaits it on the GUI thread.
class ConciergeService {
public:
    virtual ~ConciergeService() = default;

    virtual QCoro::Task<QString> answer(QString question, WelcomeChapter currentChapter) = 0;
};
