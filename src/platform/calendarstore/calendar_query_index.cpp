#include "platform/calendarstore/calendar_query_index.h"

#include "platform/calendarstore/ics_file.h"

#include <QList>

#include <algorithm>

namespace {

bool overlaps(qint64 start, qint64 end, qint64 from, qint64 to)
{
    if (start >= to)
        return false;
    return end > from || (start == end && start >= from);
}

} // namespace

void CalendarQueryIndex::rebuild(const std::vector<std::pair<const QString *, const IcsFile *>> &files)
{
    m_singles.clear();
    m_repeating.clear();
    m_fileOfUid.clear();
    m_longestSingleMs = 0;
    m_sharedUids = false;
    // Files come in name order, so a stable sort by start orders singles by start, then file name.
    for (const auto &[name, file] : files) {
        if (file)
            add(name, *file, true);
    }
    std::stable_sort(m_singles.begin(), m_singles.end(),
                     [](const Single &a, const Single &b) { return a.startMs < b.startMs; });
}

void CalendarQueryIndex::replace(const QString *name, const IcsFile *was, const IcsFile *now,
                                 const std::function<QString(const QString &uid)> &lookup)
{
    if (was)
        remove(name, *was, lookup);
    if (now)
        add(name, *now, false);
}

void CalendarQueryIndex::add(const QString *name, const IcsFile &file, bool appendOnly)
{
    if (!file.error.isEmpty())
        return;
    for (const IcsSeries &s : file.series) {
        auto known = m_fileOfUid.find(s.uid);
        if (known == m_fileOfUid.end()) {
            m_fileOfUid.insert(s.uid, *name);
        } else if (known.value() != *name) {
            m_sharedUids = true;
            if (*name < known.value())
                known.value() = *name;
        }
        if (s.master && !s.isRecurring()) {
            const Single single{s.master->startMs, s.master->endMs, &s, name};
            m_longestSingleMs = std::max(m_longestSingleMs, single.endMs - single.startMs);
            if (appendOnly) {
                m_singles.push_back(single);
            } else {
                const auto at = std::upper_bound(m_singles.begin(), m_singles.end(), single,
                                                 [](const Single &a, const Single &b) {
                                                     return a.startMs < b.startMs
                                                         || (a.startMs == b.startMs && *a.fileName < *b.fileName);
                                                 });
                m_singles.insert(at, single);
            }
        } else {
            const Repeating repeating{s.earliestStartMs(), s.latestEndMs(), &s, name};
            if (appendOnly) {
                m_repeating.push_back(repeating);
            } else {
                const auto at = std::upper_bound(m_repeating.begin(), m_repeating.end(), repeating,
                                                 [](const Repeating &a, const Repeating &b) {
                                                     return *a.fileName < *b.fileName;
                                                 });
                m_repeating.insert(at, repeating);
            }
        }
    }
}

void CalendarQueryIndex::remove(const QString *name, const IcsFile &file,
                                const std::function<QString(const QString &uid)> &lookup)
{
    if (!file.error.isEmpty())
        return;
    bool hadRepeating = false;
    for (const IcsSeries &s : file.series) {
        const auto known = m_fileOfUid.find(s.uid);
        if (known != m_fileOfUid.end() && known.value() == *name) {
            const QString next = m_sharedUids && lookup ? lookup(s.uid) : QString();
            if (next.isEmpty())
                m_fileOfUid.erase(known);
            else
                known.value() = next;
        }
        if (s.master && !s.isRecurring()) {
            const qint64 start = s.master->startMs;
            auto it = std::lower_bound(m_singles.begin(), m_singles.end(), start,
                                       [](const Single &a, qint64 ms) { return a.startMs < ms; });
            for (; it != m_singles.end() && it->startMs == start; ++it) {
                if (it->series == &s) {
                    m_singles.erase(it);
                    break;
                }
            }
        } else {
            hadRepeating = true;
        }
    }
    if (hadRepeating) {
        std::erase_if(m_repeating, [name](const Repeating &r) { return r.fileName == name; });
    }
}

void CalendarQueryIndex::collectSeries(const IcsSeries &series, qint64 fromMs, qint64 toMs, const Calendar *calendar,
                                       std::vector<CalendarQueryHit> &out)
{
    thread_local QList<IcsSeries::Occurrence> occurrences;
    occurrences.clear();
    series.occurrences(fromMs, toMs, occurrences);
    for (const IcsSeries::Occurrence &o : std::as_const(occurrences))
        out.push_back({o.startMs, o.endMs, o.data, &series, calendar, o.key, o.recurring, o.detached});
}

void CalendarQueryIndex::collect(qint64 fromMs, qint64 toMs, const Calendar *calendar,
                                 const std::function<bool(const QString &)> &skip,
                                 std::vector<CalendarQueryHit> &out) const
{
    // Singles that can overlap the span start at most the longest single's length before it.
    const qint64 earliest = fromMs - m_longestSingleMs;
    auto it = std::lower_bound(m_singles.cbegin(), m_singles.cend(), earliest,
                               [](const Single &s, qint64 ms) { return s.startMs < ms; });
    for (; it != m_singles.cend() && it->startMs <= toMs; ++it) {
        if (!overlaps(it->startMs, it->endMs, fromMs, toMs) || (skip && skip(*it->fileName)))
            continue;
        out.push_back({it->startMs, it->endMs, &*it->series->master, it->series, calendar, it->startMs, false, false});
    }
    for (const Repeating &r : m_repeating) {
        // Series that end before the span or start after it are passed over unasked.
        if (r.latestEndMs < fromMs || r.earliestStartMs >= toMs)
            continue;
        if (!skip || !skip(*r.fileName))
            collectSeries(*r.series, fromMs, toMs, calendar, out);
    }
}
