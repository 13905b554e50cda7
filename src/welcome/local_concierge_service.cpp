#include "welcome/local_concierge_service.h"

#include "welcome/chapter_content.h"

#include "backend/app_config.h"

#include <QCoroTimer>
#include "core/precise_delay.h"

namespace {

QList<LocalConciergeService::QAEntry> buildBank()
{
    using Entry = LocalConciergeService::QAEntry;
    const QString site = ChapterContentBuilder::siteAddress();
    return {
        Entry{{QStringLiteral("identity"), QStringLiteral("identities"), QStringLiteral("multiple google"),
               QStringLiteral("multiple account")},
              QStringLiteral("An identity is one Google account that Quorumdesk books meetings for. Each identity has "
                             "its own booking link and sends invites from its own address, while your availability "
                             "is computed against every identity you've connected — so nothing gets double-booked.")},
        Entry{{QStringLiteral("event type"), QStringLiteral("booking link"), QStringLiteral("share link")},
              QStringLiteral("An event type is the shape of a bookable meeting: its name, duration, working hours, "
                             "whether it uses Google Meet, and buffer time. Save one and you get a shareable link on ")
                  + site
                  + QStringLiteral(" — its path is /b/ followed by the identity and the event type — where guests "
                                   "pick a time without any back-and-forth.")},
        Entry{{QStringLiteral("poll"), QStringLiteral("group meeting")},
              QStringLiteral("Polls schedule meetings with more than one guest, with the invite step built in: "
                             "propose slots, share one link, watch the anonymous tally, then close with the winning "
                             "slot. The invite goes to every voter and every invitee — including those who never "
                             "answered.")},
        Entry{{QStringLiteral("work calendar"), QStringLiteral("work mirror"), QStringLiteral("one calendar"),
               QStringLiteral("mirror")},
              QStringLiteral("The work-calendar mirror copies every real event of your ticked source calendars into "
                             "one destination calendar, so you can hide the sources and look only at the mirror. It "
                             "reconciles by creating, updating and deleting events to match the sources, and each "
                             "mirrored event carries its source's identifier with 'synced' and 'updated' time "
                             "stamps.")},
        Entry{{QStringLiteral("blocker"), QStringLiteral("double book"), QStringLiteral("cross calendar"),
               QStringLiteral("prevent overlap")},
              QStringLiteral("Cross-calendar blockers are private 'Blocked' placeholders that Quorumdesk places on "
                             "your other identity calendars whenever a real meeting lands on one of them, so nobody "
                             "books one link while you're in a meeting on another. Switch them on or off in the "
                             "Quorumdesk panel.")},
        Entry{{QStringLiteral("claude"), QStringLiteral("ai"), QStringLiteral("anthropic"), QStringLiteral("api key"),
               QStringLiteral("byo")},
              QStringLiteral("The AI features — nudge drafts, close announcements and follow-up emails — run on "
                             "Claude by Anthropic with your own Anthropic API key, so the usage is billed to you. Get "
                             "a key on the Anthropic console (")
                  + ChapterContentBuilder::anthropicConsoleURL()
                  + QStringLiteral(") and paste it under Settings → AI.")},
        Entry{{QStringLiteral("privacy"), QStringLiteral("data"), QStringLiteral("store"), QStringLiteral("server"),
               QStringLiteral("safe")},
              QStringLiteral("Free/busy is computed on your computer from your local calendars, and event contents "
                             "never leave it. The server keeps your account, an encrypted Google refresh token per "
                             "identity, your event types, polls, votes and bookings, and your encrypted Anthropic "
                             "key. It doesn't read your calendar events, never holds your Google password, and AI "
                             "prompts go from the server to Anthropic under your key without being logged.")},
        Entry{{QStringLiteral("missing event"), QStringLiteral("not syncing"), QStringLiteral("mirror not working"),
               QStringLiteral("no events")},
              QStringLiteral("Two likely causes. The mirror covers the next 14 days, so later events don't appear "
                             "yet. Or your calendar sync hasn't fetched the event from Google yet — Quorumdesk only "
                             "sees what's in your local calendars. Refresh your calendar app (Ctrl+R), and if that "
                             "doesn't help, reconnect the Google account in your calendar sync settings.")},
        Entry{{QStringLiteral("past slot"), QStringLiteral("old slot"), QStringLiteral("empty poll"),
               QStringLiteral("no times")},
              QStringLiteral("When voters see 'no slots available' on a poll link, every proposed slot has passed. "
                             "Open the poll and add future slots with the add-slots button in the poll's header.")},
        Entry{{QStringLiteral("help"), QStringLiteral("support"), QStringLiteral("contact"), QStringLiteral("email")},
              QStringLiteral("The fastest path is in the app: Quorumdesk's tray icon → Help → Send feedback — tell us "
                             "your Quorumdesk version and what the sync status says. Or write to ")
                  + AppConfig::supportEmail()
                  + QStringLiteral("; we reply within a business day.")},
        Entry{{QStringLiteral("turn off"), QStringLiteral("disable"), QStringLiteral("hide tour"),
               QStringLiteral("stop showing")},
              QStringLiteral("Switch off \"Show on launch\" at the bottom of the tour's sidebar and the tour won't open "
                             "when Quorumdesk starts. It stays available under Help → Show welcome tour whenever you "
                             "want it back.")},
    };
}

} // namespace

const QList<LocalConciergeService::QAEntry> &LocalConciergeService::qa()
{
    static const QList<QAEntry> bank = buildBank();
    return bank;
}

QCoro::Task<QString> LocalConciergeService::answer(QString question, WelcomeChapter currentChapter)
{
    // No reply comes sooner than the pause.
    co_await preciseDelay(pause);
    co_return reply(question, currentChapter);
}

bool LocalConciergeService::mentions(const QString &question, const QString &keyword)
{
    // A short word hides inside ordinary longer ones ("ai" in "email" and "wait", "data" in
    // "database", "help" in "helpful"): it counts only standing as a word of its own, or as its
    // plural ("polls"). Longer keywords and phrases are plain substrings.
    const bool shortWord = keyword.size() <= wholeWordLength && !keyword.contains(QLatin1Char(' '));
    if (!shortWord)
        return question.contains(keyword);
    const auto isWordChar = [&](qsizetype at) {
        return at >= 0 && at < question.size() && question.at(at).isLetterOrNumber();
    };
    for (qsizetype at = question.indexOf(keyword); at >= 0; at = question.indexOf(keyword, at + 1)) {
        qsizetype end = at + keyword.size();
        if (end < question.size() && question.at(end) == QLatin1Char('s'))
            ++end;
        if (!isWordChar(at - 1) && !isWordChar(end))
            return true;
    }
    return false;
}

QString LocalConciergeService::reply(const QString &question, WelcomeChapter currentChapter)
{
    const QString lowered = question.toLower();
    for (const QAEntry &entry : qa()) {
        for (const QString &keyword : entry.matches) {
            if (mentions(lowered, keyword))
                return entry.answer;
        }
    }
    return fallback(currentChapter);
}

QString LocalConciergeService::fallback(WelcomeChapter currentChapter)
{
    const ChapterContent page = ChapterContentBuilder::content(currentChapter);
    const QString docs = page.secondaryLinks.isEmpty() ? ChapterContentBuilder::sitePage(QStringLiteral("/docs/"))
                                                       : page.secondaryLinks.first().url;
    return QStringLiteral("I'm not sure how to answer that yet — I'm a lightweight assistant during the tour.\n\n"
                          "This chapter (")
        + currentChapter.title() + QStringLiteral(") is about: ") + page.lede
        + QStringLiteral("\n\nThe full docs cover it here: ") + docs + QStringLiteral("\n\nYou can also email ")
        + AppConfig::supportEmail() + QStringLiteral(" — a human replies within a business day.");
}
