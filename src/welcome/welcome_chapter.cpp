#include "welcome/welcome_chapter.h"

#include <QHash>

#include <array>

namespace {

struct ChapterRow {
    const char *rawValue;
    const char *title;
    const char *symbol;
    int minutes;
};

// In the order of WelcomeChapter::Case.
constexpr std::array<ChapterRow, 14> rows{{
    {"welcome", "Welcome to Quorumdesk", "hand.wave", 1},
    {"connectPrimary", "Connect your Google account", "person.crop.circle.badge.plus", 2},
    {"connectSecondary", "Add another account", "person.2", 2},
    {"pickCalendars", "Pick which calendars count", "list.bullet.rectangle", 2},
    {"doubleBook", "Prevent double-booking", "shield.lefthalf.filled", 2},
    {"oneCalendar", "See everything in one place", "square.stack.3d.up", 2},
    {"eventTypes", "Create your first booking link", "link", 2},
    {"shareTest", "Share and test your link", "paperplane", 1},
    {"yourPath", "What brought you here?", "signpost.right", 1},
    {"groupPolls", "Group polls", "chart.bar", 3},
    {"aiFeatures", "AI features", "sparkles", 2},
    {"pricing", "Pricing", "creditcard", 2},
    {"gettingHelp", "Getting help", "questionmark.circle", 1},
    {"ready", "You're set", "checkmark.seal", 1},
}};

static_assert(rows.size() == size_t(WelcomeChapter::Ready) + 1, "one row per chapter");

const ChapterRow &rowOf(WelcomeChapter chapter)
{
    return rows[size_t(chapter.index())];
}

} // namespace

std::optional<WelcomeChapter> WelcomeChapter::fromRawValue(QStringView rawValue)
{
    for (const WelcomeChapter chapter : allCases()) {
        if (rawValue == QLatin1String(rowOf(chapter).rawValue))
            return chapter;
    }
    return std::nullopt;
}

const QList<WelcomeChapter> &WelcomeChapter::allCases()
{
    static const QList<WelcomeChapter> all = [] {
        QList<WelcomeChapter> out;
        for (size_t i = 0; i < rows.size(); ++i)
            out.append(WelcomeChapter(Case(i)));
        return out;
    }();
    return all;
}

QString WelcomeChapter::rawValue() const
{
    return QLatin1String(rowOf(*this).rawValue);
}

QString WelcomeChapter::title() const
{
    return QString::fromUtf8(rowOf(*this).title);
}

QString WelcomeChapter::sidebarSymbol() const
{
    return QLatin1String(rowOf(*this).symbol);
}

int WelcomeChapter::minutes() const
{
    return rowOf(*this).minutes;
}

size_t qHash(WelcomeChapter chapter, size_t seed) noexcept
{
    return qHash(chapter.rawValue(), seed);
}

QDebug operator<<(QDebug debug, WelcomeChapter chapter)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "WelcomeChapter(" << chapter.rawValue() << ')';
    return debug;
}
