#pragma once

#include "platform/calendarstore/calendar_event.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Changes to the text of one .ics file, made with libical. Every change starts from the file's
// current text and touches only the VEVENTs of the event asked for: other events, properties this
// program does not know (attendees, alarms, categories) and time zones stay as they are. Times of a
// new event are written in UTC; a changed time of an existing event keeps its TZID when it has one.
namespace IcsWriter {

// Which event of a file a change is about.
struct Target {
    QString uid;
    // The file name without ".ics" (stands for the UID of a VEVENT that has none).
    QString fileStem;
    // An occurrence of a repeating event, given by the start it has in its series.
    bool recurring = false;
    qint64 occurrenceMs = 0;
};

// The fields of an event a save may write.
enum Field : unsigned {
    Times = 1,
    Title = 2,
    Location = 4,
    Notes = 8,
    Url = 16,
    Availability = 32,
    AllFields = 63,
};

struct Result {
    enum class Kind { Unchanged, Rewrite, Delete, Failed };
    Kind kind = Kind::Unchanged;
    // The fields a save changed.
    unsigned changedFields = 0;
    // The new text (Rewrite), or the reason (Failed).
    QByteArray bytes;
    QString error;
};

// The text of a new file holding one new event.
QByteArray newFile(const CalendarEvent &event, const QString &uid, const QDateTime &now);

// Writes the event's fields (those in `fields`) into its VEVENT; span ThisEvent on an occurrence
// changes that occurrence alone. Unchanged when the file already says what the event says.
Result save(const QByteArray &file, const Target &target, const CalendarEvent &event, CalendarSpan span,
            const QDateTime &now, unsigned fields = AllFields);

// Removes the event: a single event (or a whole series) leaves the file, which is deleted when
// nothing else is in it; an occurrence gets an EXDATE; an occurrence with the future ones ends the
// series before it. Unchanged when the event is not (or no longer) in the file.
Result remove(const QByteArray &file, const Target &target, CalendarSpan span);

// For a move to another calendar: a new file with every VEVENT of the event (and the file's time
// zones), its fields set from the event.
Result extract(const QByteArray &file, const Target &target, const CalendarEvent &event, const QDateTime &now);

} // namespace IcsWriter
