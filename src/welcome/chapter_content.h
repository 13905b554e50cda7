#pragma once

#include "welcome/welcome_chapter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The page of one tour chapter: plain texts, shown as they stand (no markup, no entity decoding).
struct ChapterContent {
    struct Section {
        QString heading;
        QString body;
        // A small pill shown beside the heading.
        std::optional<QString> callout;
        QStringList bullets;

        friend bool operator==(const Section &, const Section &) = default;
    };

    struct CTA {
        // What the call-to-action button asks the tour window to do. OpenUrl carries an absolute
        // URL, OpenDocs a path of the site's documentation; the other kinds carry nothing.
        class Action {
        public:
            enum class Kind {
                OpenUrl,
                OpenDocs,
                OpenAddIdentity,
                OpenCalendarPicker,
                OpenEventTypes,
                OpenPollWindow,
                OpenClaudeLogin,
                CopyBookingLink,
                Next,
                Finish,
            };

            // A kind that carries nothing (not OpenUrl or OpenDocs).
            constexpr Action(Kind kind) : m_kind(kind) {}
            static Action openURL(const QString &url) { return Action(Kind::OpenUrl, url); }
            static Action openDocs(const QString &path) { return Action(Kind::OpenDocs, path); }

            Kind kind() const { return m_kind; }
            // The URL of OpenUrl or the path of OpenDocs; empty for the other kinds.
            const QString &text() const { return m_text; }

            friend bool operator==(const Action &, const Action &) = default;

        private:
            Action(Kind kind, const QString &text) : m_kind(kind), m_text(text) {}

            Kind m_kind;
            QString m_text;
        };

        QString label;
        Action action;

        friend bool operator==(const CTA &, const CTA &) = default;
    };

    struct SecondaryLink {
        QString label;
        // An absolute URL of a page of the service's web site.
        QString url;

        friend bool operator==(const SecondaryLink &, const SecondaryLink &) = default;
    };

    // Shown upper-cased above the title.
    QString eyebrow;
    QString title;
    QString lede;
    QList<Section> sections;
    std::optional<CTA> primaryCTA;
    QList<SecondaryLink> secondaryLinks;

    friend bool operator==(const ChapterContent &, const ChapterContent &) = default;
};

// All page copy of the tour, and the addresses it points to.
namespace ChapterContentBuilder {

// The page of a chapter, built afresh on every call (nothing is cached).
ChapterContent content(WelcomeChapter chapter);

// The site's origin (scheme, host and port), without a trailing slash.
QString siteOrigin();
// A page of the site: the origin followed by `path`, which starts with "/".
QString sitePage(const QString &path);
// The site's address as shown to people: host and port, no scheme.
QString siteAddress();

// Where an Anthropic API key is made.
QString anthropicConsoleURL();

} // namespace ChapterContentBuilder
