#pragma once

#include "welcome/welcome_chapter.h"

#include <QByteArray>
#include <QtTest/qtestcase.h>

// Readable failures for QCOMPARE on chapters (found by argument-dependent lookup).
inline char *toString(const WelcomeChapter &chapter)
{
    return qstrdup(chapter.rawValue().toUtf8().constData());
}

// The site every welcome test runs against; set before anything reads the site address.
inline void useTestSite()
{
    qputenv("QUORUMDESK_SITE_URL", "https://site.quorumdesk.example:8443");
}

inline const char *testSiteOrigin()
{
    return "https://site.quorumdesk.example:8443";
}
