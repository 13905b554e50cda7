#pragma once

#include <QString>

#include <array>
#include <utility>

// An account of calendars: a folder directly under the calendar root. Its identifier is the folder
// name; its title comes from the hidden ".displayname" file, its kind from the hidden ".type" file.
struct CalendarSource {
    // The kinds of account the sync push names. A ".type" file with a word we do not know gives
    // Unknown, so the account is still listed, as an account of unknown kind.
    enum class Type { Unknown = -1, Local = 0, Exchange = 1, CalDAV = 2, MobileMe = 3, Subscribed = 4, Birthdays = 5 };

    // The one mapping between kinds and their words: the word of a ".type" file (read case-blind)
    // and the word the sync push sends.
    static constexpr std::array<std::pair<Type, const char *>, 6> typeWords{{
        {Type::Local, "local"},
        {Type::Exchange, "exchange"},
        {Type::CalDAV, "caldav"},
        {Type::MobileMe, "mobileme"},
        {Type::Subscribed, "subscribed"},
        {Type::Birthdays, "birthdays"},
    }};

    // No word (no ".type" file) is a local account; a word we do not know is Unknown.
    static Type typeFromWord(const QString &word)
    {
        if (word.isEmpty())
            return Type::Local;
        for (const auto &[type, text] : typeWords) {
            if (word.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
                return type;
        }
        return Type::Unknown;
    }

    // "unknown" for Unknown.
    static QString typeWord(Type type)
    {
        for (const auto &[known, text] : typeWords) {
            if (known == type)
                return QLatin1String(text);
        }
        return QStringLiteral("unknown");
    }

    QString sourceIdentifier;
    QString title;
    Type sourceType = Type::Local;

    friend bool operator==(const CalendarSource &, const CalendarSource &) = default;
};
