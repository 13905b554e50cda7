#pragma once

#include "core/result.h"
#include "platform/calendarstore/calendar_event.h"
#include "platform/calendarstore/ics_writer.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CalendarFolderTree;
struct CalendarFolder;
struct IcsFile;

// Saves and removals held until they are committed. Each held file keeps the text it had when the
// first change was held and the changes made to it, so that a file another program changed
// meanwhile gets the held changes made again on its new text; queries see the held text. A commit
// writes each file through a temporary file renamed over it; what cannot be written stays held.
class CalendarChangeJournal {
public:
    using Span = CalendarSpan;

    explicit CalendarChangeJournal(CalendarFolderTree &tree);
    ~CalendarChangeJournal();

    // The caller has checked access and brought the folder structure up to date.
    Result<void> save(CalendarEvent &event, Span span);
    Result<void> remove(const CalendarEvent &event, Span span);

    struct Written {
        // Whether any file was written or removed.
        bool wrote = false;
        // One text for each change that could not be written (it stays held).
        QStringList failures;
    };
    // Writes every held change, or (with a UID) the held changes of that event alone.
    Written commit(const std::optional<QString> &uid = std::nullopt);
    void reset();
    bool isEmpty() const { return m_held.empty(); }

    // Whether the calendar's file is held (queries then read its held text).
    bool holds(const QString &calendarId, const QString &fileName) const { return m_held.count({calendarId, fileName}) > 0; }
    bool holdsAny(const QString &calendarId) const;
    // The held files of a calendar that still exist, parsed.
    void forEachHeld(const QString &calendarId, const std::function<void(const IcsFile &)> &visit) const;

private:
    struct Op;
    struct HeldFile;
    using Key = std::pair<QString, QString>;

    // The file of a UID in a calendar as queries see it (held changes included), or empty.
    QString fileOfUid(CalendarFolder &folder, const QString &uid);
    // The text of a file as queries see it; nullopt when it is not there.
    std::optional<QByteArray> currentBytes(CalendarFolder &folder, const QString &fileName);
    HeldFile &heldFor(CalendarFolder &folder, const QString &fileName);
    Result<void> setOutcome(HeldFile &held, bool deleteFile, const QByteArray &bytes);
    // Writes one held file; false with the reason in `failures`.
    bool write(HeldFile &held, const QDateTime &now, Written &written);

    CalendarFolderTree &m_tree;
    std::map<Key, std::unique_ptr<HeldFile>> m_held;
};
