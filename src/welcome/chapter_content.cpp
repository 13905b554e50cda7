#include "welcome/chapter_content.h"

#include "backend/app_config.h"

#include <QUrl>

namespace ChapterContentBuilder {

using Kind = ChapterContent::CTA::Action::Kind;
using Action = ChapterContent::CTA::Action;
using Section = ChapterContent::Section;
using Link = ChapterContent::SecondaryLink;

QString siteOrigin()
{
    return AppConfig::siteURL().toString(QUrl::StripTrailingSlash);
}

QString sitePage(const QString &path)
{
    return siteOrigin() + path;
}

QString siteAddress()
{
    return AppConfig::siteURL().authority();
}

QString anthropicConsoleURL()
{
    return QStringLiteral("https://console.anthropic.com/settings/keys");
}

namespace {

Section section(const QString &heading, const QString &body, QStringList bullets = {})
{
    return Section{heading, body, std::nullopt, std::move(bullets)};
}

ChapterContent welcomePage()
{
    return {
        QStringLiteral("5-minute setup"),
        QStringLiteral("Quorumdesk — scheduling without the calendar chaos."),
        QStringLiteral("You're one person with more than one calendar. Quorumdesk gives every one of them a "
                       "booking flow without them stepping on each other. This tour walks you through the "
                       "setup, then shows you what else Quorumdesk can do."),
        {
            section(QStringLiteral("How this works"),
                    QStringLiteral("The sidebar on the left shows every step. The setup essentials come first "
                                   "and everyone does them; after that you pick what to explore, based on what "
                                   "you need Quorumdesk for."),
                    {QStringLiteral("Steps 2–8: setup (~5 min total)"),
                     QStringLiteral("Step 9: choose what to explore next"),
                     QStringLiteral("Steps 10–13: features + pricing + help")}),
            Section{QStringLiteral("The Concierge is here for you"),
                    QStringLiteral("The panel on the right answers questions along the way. Ask it about any "
                                   "feature you see on screen."),
                    QStringLiteral("Skippable — turn the tour off from the toggle at the bottom of the sidebar."),
                    {}},
        },
        ChapterContent::CTA{QStringLiteral("Let's set up"), Kind::Next},
        {Link{QStringLiteral("Read the full docs at ") + siteAddress() + QStringLiteral("/docs"),
              sitePage(QStringLiteral("/docs/"))}},
    };
}

ChapterContent connectPrimaryPage()
{
    return {
        QStringLiteral("Setup — step 1 of 7"),
        QStringLiteral("Connect your primary Google account."),
        QStringLiteral("This is the account Quorumdesk sends calendar invites from — usually your main personal "
                       "or work Google account, the one guests should see on an invite."),
        {
            section(QStringLiteral("What you'll grant"),
                    QStringLiteral("Quorumdesk asks Google for permission to send calendar invites and to read "
                                   "free/\u2060busy on this account:"),
                    {QStringLiteral("Gmail — send calendar invites"),
                     QStringLiteral("Calendar — create and update meetings you book"),
                     QStringLiteral("Drive — optional, for auto-sharing Google Docs in follow-up emails")}),
            section(QStringLiteral("Nothing leaks"),
                    QStringLiteral("Quorumdesk never reads the contents of your Google emails or documents. Only "
                                   "the scopes above are used.")),
            section(QStringLiteral("How the flow works"),
                    QStringLiteral("Click below → your browser opens → Google shows its consent screen → you "
                                   "approve → the browser hands you back and the tour goes on.")),
        },
        ChapterContent::CTA{QStringLiteral("Connect Google account"), Kind::OpenAddIdentity},
        {Link{QStringLiteral("Docs: Connecting identities"), sitePage(QStringLiteral("/docs/identities.html"))}},
    };
}

ChapterContent connectSecondaryPage()
{
    return {
        QStringLiteral("Setup — step 2 of 7 (optional)"),
        QStringLiteral("Add another Google account."),
        QStringLiteral("Got a second Google account — for work, a side project, or a personal one you keep apart "
                       "from work? It gets its own booking link, while your availability is computed against "
                       "both together, so nobody double-books you."),
        {
            section(QStringLiteral("Why you'd want this"),
                    QStringLiteral("Each account has its own booking link that guests see, but availability is "
                                   "unified: a meeting on your work calendar blocks slots on your personal "
                                   "booking link too, and vice versa.")),
            section(QStringLiteral("Only have one Google account?"),
                    QStringLiteral("Skip this step. You can add more accounts later with the \"+\" button in the "
                                   "Quorumdesk panel.")),
        },
        ChapterContent::CTA{QStringLiteral("Add another account"), Kind::OpenAddIdentity},
        {},
    };
}

ChapterContent pickCalendarsPage()
{
    return {
        QStringLiteral("Setup — step 3 of 7"),
        QStringLiteral("Pick which calendars count."),
        QStringLiteral("Some calendars — holidays, birthdays, a friend's shared calendar — shouldn't block your "
                       "availability. Untick them and Quorumdesk ignores them when it works out your free/\u2060busy."),
        {
            section(QStringLiteral("The default is: everything counts"),
                    QStringLiteral("Quorumdesk reads every calendar on your computer by default. Untick anything "
                                   "that shouldn't make a time look busy to guests.")),
            section(QStringLiteral("Common ones to uncheck"),
                    QStringLiteral("Holidays, birthdays, subscribed public calendars (sports schedules, TV "
                                   "releases), and shared calendars where you're an observer rather than an "
                                   "attendee.")),
            section(QStringLiteral("You can change this later"), QStringLiteral("Tray icon → Calendars… any time.")),
        },
        ChapterContent::CTA{QStringLiteral("Open Calendars picker"), Kind::OpenCalendarPicker},
        {Link{QStringLiteral("Docs: Calendar selection"), sitePage(QStringLiteral("/docs/work-mirror.html"))}},
    };
}

ChapterContent doubleBookPage()
{
    return {
        QStringLiteral("Setup — step 4 of 7"),
        QStringLiteral("Prevent double-booking across accounts."),
        QStringLiteral("With more than one account connected, this stops guests from booking one link while you're "
                       "in a meeting on another: whenever a real meeting sits on any of your calendars, Quorumdesk "
                       "places small private \"Blocked\" placeholders on the others."),
        {
            section(QStringLiteral("What actually happens"),
                    QStringLiteral("Quorumdesk regularly checks each connected account. Every real meeting gets a "
                                   "private \"Blocked\" placeholder on your other identity calendars, so every "
                                   "booking page sees the same busy time.")),
            section(QStringLiteral("Only visible to you"),
                    QStringLiteral("The \"Blocked\" events are private in the Google Calendar sense: anyone "
                                   "browsing your calendar, even people you share it with, sees them as busy but "
                                   "sees no details.")),
            section(QStringLiteral("Turn it on with the toggle below"),
                    QStringLiteral("This switch changes the same setting as the \"Mirror busy across calendars\" "
                                   "switch in the Quorumdesk panel — one is a shortcut for the other.")),
        },
        std::nullopt,
        {Link{QStringLiteral("Docs: Cross-calendar blockers"), sitePage(QStringLiteral("/docs/work-mirror.html"))}},
    };
}

ChapterContent oneCalendarPage()
{
    return {
        QStringLiteral("Setup — step 5 of 7"),
        QStringLiteral("See everything in one local calendar."),
        QStringLiteral("Juggling three or four calendars? Pick one calendar — usually a fresh, empty one — and "
                       "Quorumdesk copies every real meeting from your source calendars into it. Then you can hide "
                       "the sources in your calendar app."),
        {
            section(QStringLiteral("Why bother"),
                    QStringLiteral("One clean view of your actual schedule instead of five overlapping calendars "
                                   "in different colors.")),
            section(QStringLiteral("How to set the destination"),
                    QStringLiteral("Open the Calendars picker (button below), scroll to the \"Work Calendar "
                                   "mirror\" section and pick a destination from the drop-down. No empty calendar "
                                   "at hand? Create one in your calendar app first.")),
            section(QStringLiteral("Every mirrored event carries traceability"),
                    QStringLiteral("The notes of each mirrored event carry the source event's identifier, when it "
                                   "was first synced and when it was last updated, so you can always trace a "
                                   "mysterious event back to its source.")),
        },
        ChapterContent::CTA{QStringLiteral("Open Calendars picker"), Kind::OpenCalendarPicker},
        {Link{QStringLiteral("Docs: Work-calendar mirror"), sitePage(QStringLiteral("/docs/work-mirror.html"))}},
    };
}

ChapterContent eventTypesPage()
{
    return {
        QStringLiteral("Setup — step 6 of 7"),
        QStringLiteral("Create your first booking link."),
        QStringLiteral("This is what you share with people. An \"event type\" is the shape of a bookable meeting — "
                       "how long it is, which hours you offer, whether it uses Google Meet — and Quorumdesk hands "
                       "you a shareable link the moment you save it."),
        {
            section(QStringLiteral("The essentials"),
                    QStringLiteral("A name (guests see it), a duration, and your working hours for each day. "
                                   "Everything else has good defaults.")),
            section(QStringLiteral("One link per identity per event type"),
                    QStringLiteral("A booking link looks like ") + siteAddress()
                        + QStringLiteral("/b/personal/30min-chat. Guests visit it, pick a slot, and their calendar "
                                         "invite goes out at once.")),
            section(QStringLiteral("Add buffer time to avoid back-to-backs"),
                    QStringLiteral("A 15-minute buffer around a 30-minute meeting means no guest can book you "
                                   "right after another meeting ends. Set it once and it applies to every booking "
                                   "of that event type.")),
        },
        ChapterContent::CTA{QStringLiteral("Open Event Types"), Kind::OpenEventTypes},
        {Link{QStringLiteral("Docs: Event types &amp; booking links"),
              sitePage(QStringLiteral("/docs/event-types.html"))}},
    };
}

ChapterContent shareTestPage()
{
    return {
        QStringLiteral("Setup — step 7 of 7"),
        QStringLiteral("Share your link (and test it)."),
        QStringLiteral("Setup is basically done. The best last step: copy your booking link, open it in a browser "
                       "as if you were a guest and book a fake slot, to see the whole flow work end to end."),
        {
            section(QStringLiteral("Copy your link"),
                    QStringLiteral("The button below copies your first booking link to the clipboard. Paste it "
                                   "into a browser and try booking.")),
            section(QStringLiteral("What you'll see as a guest"),
                    QStringLiteral("A clean booking page with your available times. Pick one, enter a name and "
                                   "email address, click Book — a calendar invite from your Google account "
                                   "arrives within seconds.")),
            section(QStringLiteral("Then cancel the test booking"),
                    QStringLiteral("Delete the test event from your calendar. Quorumdesk keeps its booking record "
                                   "for history, but it no longer blocks your calendar.")),
        },
        ChapterContent::CTA{QStringLiteral("Copy my first link"), Kind::CopyBookingLink},
        {},
    };
}

ChapterContent yourPathPage()
{
    return {
        QStringLiteral("Setup done — now tailor what's next"),
        QStringLiteral("What brought you here?"),
        QStringLiteral("Pick your primary use case and the tour shows the features that matter most for it. "
                       "Everything else stays available in the sidebar."),
        {},
        std::nullopt,
        {},
    };
}

ChapterContent groupPollsPage()
{
    return {
        QStringLiteral("Feature — for meetings with 3+ people"),
        QStringLiteral("Run a group poll."),
        QStringLiteral("When one shareable link won't do because three or more people have to agree, polls let you "
                       "propose a handful of times, share one link and close with the winner — with the "
                       "calendar-invite step built in."),
        {
            section(QStringLiteral("How it works"),
                    QStringLiteral("Pick an identity, propose slots on a week grid, and add invitees — or leave "
                                   "the poll open to anyone with the link. Quorumdesk emails everyone, and voters "
                                   "see an anonymous tally as they respond.")),
            section(QStringLiteral("Nudge with a click"),
                    QStringLiteral("When someone is slow to answer, the megaphone button has Claude draft a "
                                   "friendly nudge email, optionally suggesting more times. You review it and "
                                   "send it.")),
            section(QStringLiteral("Close and invite in one step"),
                    QStringLiteral("Pick the winning slot and click Close & send invite. Quorumdesk drafts an "
                                   "announcement with Claude, sends a Google Meet invite to every voter and every "
                                   "invitee, and marks the poll closed — so non-voters get the invite too.")),
            section(QStringLiteral("Follow up with a shared doc"),
                    QStringLiteral("After the meeting, share a Google Doc as a follow-up. Quorumdesk shares it "
                                   "with each recipient through Drive, so nobody has to ask for access.")),
        },
        ChapterContent::CTA{QStringLiteral("Open the Polls window"), Kind::OpenPollWindow},
        {Link{QStringLiteral("Docs: Group polls"), sitePage(QStringLiteral("/docs/polls.html"))}},
    };
}

ChapterContent aiFeaturesPage()
{
    return {
        QStringLiteral("Feature — AI that saves keystrokes, not surprises you with bills"),
        QStringLiteral("Bring your own Claude key."),
        QStringLiteral("The AI features run on Claude by Anthropic with your own API key. Anthropic bills the usage "
                       "to you directly — typically pennies per month."),
        {
            section(QStringLiteral("What Claude drafts"),
                    QStringLiteral("Only messaging around your polls — never event contents."),
                    {QStringLiteral("Nudge emails to voters who haven't responded"),
                     QStringLiteral("Close announcements that become the invite description"),
                     QStringLiteral("Follow-up emails with framing for your audience")}),
            section(QStringLiteral("Get an Anthropic key"),
                    QStringLiteral("Sign up on the Anthropic console, add a payment method and generate an API "
                                   "key.")),
            section(QStringLiteral("Paste it into Quorumdesk"),
                    QStringLiteral("Settings → AI → paste. The key is stored encrypted and used only by "
                                   "Quorumdesk's server, to call Claude on your behalf when you click an AI "
                                   "action.")),
        },
        ChapterContent::CTA{QStringLiteral("Get an Anthropic key"), Action::openURL(anthropicConsoleURL())},
        {Link{QStringLiteral("Docs: AI features &amp; Anthropic key"),
              sitePage(QStringLiteral("/docs/ai-features.html"))}},
    };
}

ChapterContent pricingPage()
{
    return {
        QStringLiteral("Plans"),
        QStringLiteral("Pricing that follows you, not your calendars."),
        QStringLiteral("A plan covers you, however many Google accounts and calendars you connect. The AI features "
                       "are billed separately, by Anthropic, under your own key."),
        {
            section(QStringLiteral("One plan, every identity"),
                    QStringLiteral("Booking links, group polls and the work-calendar mirror work the same for "
                                   "every identity you connect; adding an account doesn't change your plan.")),
            section(QStringLiteral("AI costs stay yours"),
                    QStringLiteral("Quorumdesk adds nothing to what Anthropic charges for your drafts, and you can "
                                   "remove your key at any time in Settings.")),
        },
        ChapterContent::CTA{QStringLiteral("See plans and prices"), Action::openURL(sitePage(QStringLiteral("/pricing.html")))},
        {},
    };
}

ChapterContent gettingHelpPage()
{
    return {
        QStringLiteral("When you get stuck"),
        QStringLiteral("Getting help."),
        QStringLiteral("The fastest path is inside the app: Quorumdesk's tray icon → Help → Send feedback. Tell us "
                       "your Quorumdesk version (Settings → About) and what the panel's sync status says, and we "
                       "can help straight away."),
        {
            section(QStringLiteral("Talk to us"),
                    QStringLiteral("Write to ") + AppConfig::supportEmail()
                        + QStringLiteral(" for help, sales@quorumdesk.app for sales and team questions, and "
                                         "security@quorumdesk.app for security disclosures.")),
            section(QStringLiteral("Search the docs"),
                    QStringLiteral("The docs cover installation, identities, event types, polls, the work-calendar "
                                   "mirror, AI, troubleshooting and privacy.")),
            section(QStringLiteral("Restart this tour any time"),
                    QStringLiteral("Tray icon → Help → Show welcome tour. Or turn it off entirely with the toggle in "
                                   "this sidebar.")),
        },
        ChapterContent::CTA{QStringLiteral("Open the docs"), Action::openURL(sitePage(QStringLiteral("/docs/")))},
        {Link{QStringLiteral("Contact support"), sitePage(QStringLiteral("/contact.html"))}},
    };
}

ChapterContent readyPage()
{
    return {
        QStringLiteral("You're set"),
        QStringLiteral("That's the tour."),
        QStringLiteral("Quorumdesk lives in your system tray. Everything this tour showed you is a click away, and "
                       "the Concierge stays available under Help."),
        {
            section(QStringLiteral("Feedback shapes what we build next"),
                    QStringLiteral("Tray icon → Help → Send feedback. Requests, bug reports, praise and complaints: "
                                   "a person reads every one within a day.")),
            section(QStringLiteral("See what's new"),
                    QStringLiteral("Tray icon → Help → Check for updates… Quorumdesk also checks by itself every day "
                                   "and points you to the download when a new version ships.")),
        },
        ChapterContent::CTA{QStringLiteral("Finish tour"), Kind::Finish},
        {Link{QStringLiteral("See what's new (changelog)"), sitePage(QStringLiteral("/changelog.html"))}},
    };
}

} // namespace

ChapterContent content(WelcomeChapter chapter)
{
    switch (chapter.value()) {
    case WelcomeChapter::Welcome:
        return welcomePage();
    case WelcomeChapter::ConnectPrimary:
        return connectPrimaryPage();
    case WelcomeChapter::ConnectSecondary:
        return connectSecondaryPage();
    case WelcomeChapter::PickCalendars:
        return pickCalendarsPage();
    case WelcomeChapter::DoubleBook:
        return doubleBookPage();
    case WelcomeChapter::OneCalendar:
        return oneCalendarPage();
    case WelcomeChapter::EventTypes:
        return eventTypesPage();
    case WelcomeChapter::ShareTest:
        return shareTestPage();
    case WelcomeChapter::YourPath:
        return yourPathPage();
    case WelcomeChapter::GroupPolls:
        return groupPollsPage();
    case WelcomeChapter::AiFeatures:
        return aiFeaturesPage();
    case WelcomeChapter::Pricing:
        return pricingPage();
    case WelcomeChapter::GettingHelp:
        return gettingHelpPage();
    case WelcomeChapter::Ready:
        return readyPage();
    }
    Q_UNREACHABLE();
}

} // namespace ChapterContentBuilder
