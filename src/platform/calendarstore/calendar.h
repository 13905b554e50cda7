#pragma once

#include "platform/calendarstore/calendar_source.h"

#include <QList>
#include <QString>

#include <optional>

// One calendar of the store: a folder of .ics files, inside an account folder or directly under the
// calendar root (then it has no source). A plain snapshot: the store hands out copies and takes
// them back by identifier.
struct Calendar {
    // "source/folder", or "folder" for a calendar without a source.
    QString calendarIdentifier;
    // The first line of the folder's "displayname" file, else the folder name.
    QString title;
    // The first line of the folder's "color" file, as written there (usually #RRGGBB); may be empty.
    QString color;
    std::optional<CalendarSource> source;
    // False when the folder cannot be written or holds a ".read-only" file.
    bool allowsContentModifications = false;

    friend bool operator==(const Calendar &, const Calendar &) = default;
};
