#pragma once

#include <QString>

// An account of calendars: a folder directly under the calendar root. Its identifier is the folder
// name; its title comes from the hidden ".displayname" file, its kind from the hidden ".type" file.
struct CalendarSource {
    // The kinds of account the sync push names. A ".type" file with a word we do not know gives
    // Unknown, so the account is still listed, as an account of unknown kind.
    enum class Type { Unknown = -1, Local = 0, Exchange = 1, CalDAV = 2, MobileMe = 3, Subscribed = 4, Birthdays = 5 };

    QString sourceIdentifier;
    QString title;
    Type sourceType = Type::Local;

    friend bool operator==(const CalendarSource &, const CalendarSource &) = default;
};
