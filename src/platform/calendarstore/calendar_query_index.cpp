/*
 * Finds the occurrences of one calendar that touch a span of time. Events that happen once sit in
 * a vector sorted by start; repeating series are expanded into a sorted window of time, which
 * collect() fills again when a span reaches outside it. rebuild() starts from nothing, while
 * replace() takes out one file's entries and puts in those of its new parse, in the same order.
 * The window is mutable state that const queries rewrite, so const does not mean that two threads
 * may query one index at once.
 */
#include "platform/calendarstore/calendar_query_index.h"

#include "platform/calendarstore/ics_file.h"

#include <QList>

#include <algorithm>

namespace {

// Spans are half-open. With from 100 and to 200, an event 50 to 100 is out, as it ends where the
// span begins, and one starting at 200 is out. An event of no length at 100 is in, which the
// second half of the last test is for.
bool overlaps(qint64 start, qint64 end, qint64 from, qint64 to)
{
    if (start >= to)
        return false;
    return end > from || (start == end && start >= from);
}

// How far the window of repeating occurrences reaches beyond the span that asked for it, and the
// longest span it is made for: a longer one asks each series, as the window would hold as much.
constexpr qint64 windowSlackMs = 31LL * 24 * 3600 * 1000;
// With the slack on both sides, the widest window a query can ask for is 400 + 2 * 31 = 462 days.
constexpr qint64 windowMaxSpanMs = 400LL * 24 * 3600 * 1000;

} // namespace

void CalendarQueryIndex::rebuild(const std::vector<std::pair<const QString *, const IcsFile *>> &files)
{
    m_singles.clear();
    m_repeating.clear();
    m_fileOfUid.clear();
    m_longestSingleMs = 0;
    m_sharedUids = false;
    m_frequentCount = 0;
    m_window.clear();
    // An end before the start marks the window as not filled: addToWindow() leaves it alone, and
    // the next query that needs it fills it.
    m_windowToMs = m_windowFromMs - 1;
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
    // The old parse goes first. remove() drops UIDs and repeating entries by file name, so run
    // after add() it would take out the new ones too.
    if (was)
        remove(name, *was, lookup);
    if (now)
        add(name, *now, false);
}

// With `appendOnly` entries go to the back and the caller sorts afterwards; otherwise each is
// inserted at its place and the window is updated as well.
void CalendarQueryIndex::add(const QString *name, const IcsFile &file, bool appendOnly)
{
    if (!file.error.isEmpty())
        return;
    for (const IcsSeries &s : file.series) {
        auto known = m_fileOfUid.find(s.uid);
        if (known == m_fileOfUid.end()) {
            m_fileOfUid.insert(s.uid, *name);
        } else if (known.value() != *name) {
            // The first file by name owns a shared UID, whatever order files are added in: with
            // "b.ics" known, adding "a.ics" makes "a.ics" the owner. The flag stays set until the
            // next rebuild().
            m_sharedUids = true;
            if (*name < known.value())
                known.value() = *name;
        }
        // A series without a master goes with the repeating ones, even if it has no rule. remove()
        // must sort series by this same test, or it would look for an entry in the wrong vector.
        if (s.master && !s.isRecurring()) {
            const Single single{s.master->startMs, s.master->endMs, &s, name, {}};
            m_longestSingleMs = std::max(m_longestSingleMs, single.endMs - single.startMs);
            if (appendOnly) {
                m_singles.push_back(single);
            } else {
                // Same order as rebuild() gives: by start, then by file name, with a new entry
                // after its equals.
                const auto at = std::upper_bound(m_singles.begin(), m_singles.end(), single,
                                                 [](const Single &a, const Single &b) {
                                                     return a.startMs < b.startMs
                                                         || (a.startMs == b.startMs && *a.fileName < *b.fileName);
                                                 });
                m_singles.insert(at, single);
            }
        } else {
            // A frequent series starts out as one to expand per span, so fillWindow() passes it
            // over.
            const Repeating repeating{s.earliestStartMs(), s.latestEndMs(), &s, name, s.isFrequent()};
            m_frequentCount += s.isFrequent() ? 1 : 0;
            if (appendOnly) {
                m_repeating.push_back(repeating);
            } else {
                const auto at = std::upper_bound(m_repeating.begin(), m_repeating.end(), repeating,
                                                 [](const Repeating &a, const Repeating &b) {
                                                     return *a.fileName < *b.fileName;
                                                 });
                m_repeating.insert(at, repeating);
                addToWindow(repeating);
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
            // Another file can hold the UID only if sharing was ever seen, so the lookup is
            // skipped otherwise. An empty answer means no holder is left.
            const QString next = m_sharedUids && lookup ? lookup(s.uid) : QString();
            if (next.isEmpty())
                m_fileOfUid.erase(known);
            else
                known.value() = next;
        }
        if (s.master && !s.isRecurring()) {
            const qint64 start = s.master->startMs;
            // Several events may start at the same instant, so the search finds the first of them
            // and walks on to the one whose series has this very address. `file` must therefore be
            // the parse that was indexed, not an equal copy.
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
            m_frequentCount -= s.isFrequent() ? 1 : 0;
        }
    }
    if (hadRepeating) {
        // Names are compared by address here, so `name` must be the same string object that was
        // given to add(). One pass clears all the repeating series of the file.
        std::erase_if(m_repeating, [name](const Repeating &r) { return r.fileName == name; });
        std::erase_if(m_window, [name](const WindowEntry &w) { return w.fileName == name; });
    }
}

// Replaces the window rather than extending it, so the events kept with its old entries are lost
// and made again when asked for.
void CalendarQueryIndex::fillWindow(qint64 fromMs, qint64 toMs) const
{
    m_window.clear();
    m_windowFromMs = fromMs;
    m_windowToMs = toMs;
    m_windowLongestMs = 0;
    std::vector<CalendarQueryHit> hits;
    IcsBudget budget;
    for (const Repeating &r : m_repeating) {
        if (r.perSpan || r.latestEndMs < fromMs || r.earliestStartMs >= toMs)
            continue;
        hits.clear();
        if (!collectSeries(*r.series, fromMs, toMs, nullptr, hits, &budget)) {
            // What was found so far is dropped, as a window with part of a series would pass for
            // complete. From now on collect() expands this series for each span and can report it
            // as cut short.
            r.perSpan = true;
            continue;
        }
        for (const CalendarQueryHit &hit : hits) {
            m_window.push_back({hit, r.fileName, {}});
            m_windowLongestMs = std::max(m_windowLongestMs, hit.endMs - hit.startMs);
        }
    }
    // Stable, so that occurrences with the same start keep the order of m_repeating.
    std::stable_sort(m_window.begin(), m_window.end(),
                     [](const WindowEntry &a, const WindowEntry &b) { return a.hit.startMs < b.hit.startMs; });
}

void CalendarQueryIndex::addToWindow(const Repeating &repeating)
{
    // A window not yet filled needs nothing: the fill will read this series from m_repeating.
    if (repeating.perSpan || m_windowToMs < m_windowFromMs || repeating.latestEndMs < m_windowFromMs
        || repeating.earliestStartMs >= m_windowToMs)
        return;
    std::vector<CalendarQueryHit> hits;
    IcsBudget budget;
    if (!collectSeries(*repeating.series, m_windowFromMs, m_windowToMs, nullptr, hits, &budget)) {
        repeating.perSpan = true;
        return;
    }
    for (const CalendarQueryHit &hit : hits) {
        // After every entry that starts earlier, or at the same time from an earlier (or the same) file.
        const WindowEntry entry{hit, repeating.fileName, {}};
        const auto at = std::upper_bound(m_window.begin(), m_window.end(), entry, [](const WindowEntry &a, const WindowEntry &b) {
            return a.hit.startMs < b.hit.startMs || (a.hit.startMs == b.hit.startMs && *a.fileName < *b.fileName);
        });
        m_window.insert(at, entry);
        m_windowLongestMs = std::max(m_windowLongestMs, hit.endMs - hit.startMs);
    }
}

// When a rule is cut short, the occurrences found until then are still added to `out`; the caller
// decides whether to keep them. These hits have no place to keep a made event.
bool CalendarQueryIndex::collectSeries(const IcsSeries &series, qint64 fromMs, qint64 toMs, const Calendar *calendar,
                                       std::vector<CalendarQueryHit> &out, IcsBudget *budget)
{
    // One list per thread, reused so that expanding many series does not allocate for each.
    thread_local QList<IcsSeries::Occurrence> occurrences;
    occurrences.clear();
    const bool complete = series.occurrences(fromMs, toMs, occurrences, budget);
    for (const IcsSeries::Occurrence &o : std::as_const(occurrences))
        out.push_back({o.startMs, o.endMs, o.data, &series, calendar, nullptr, o.key, o.recurring, o.detached});
    return complete;
}

// The `made` pointers in the hits lead into this index, so they hold only until its entries change
// or its window is filled again.
void CalendarQueryIndex::collect(qint64 fromMs, qint64 toMs, const Calendar *calendar,
                                 const std::function<bool(const QString &)> &skip,
                                 std::vector<CalendarQueryHit> &out, QSet<QString> &cutShort, IcsBudget &budget) const
{
    // Singles that can overlap the span start at most the longest single's length before it.
    const qint64 earliest = fromMs - m_longestSingleMs;
    // If the longest single lasts three days, a span from the 10th starts looking at the 7th.
    // Anything earlier has ended by then.
    auto it = std::lower_bound(m_singles.cbegin(), m_singles.cend(), earliest,
                               [](const Single &s, qint64 ms) { return s.startMs < ms; });
    for (; it != m_singles.cend() && it->startMs <= toMs; ++it) {
        if (!overlaps(it->startMs, it->endMs, fromMs, toMs) || (skip && skip(*it->fileName)))
            continue;
        out.push_back({it->startMs, it->endMs, &*it->series->master, it->series, calendar, &it->made, it->startMs,
                       false, false});
    }
    if (m_repeating.empty())
        return;
    if (toMs - fromMs > windowMaxSpanMs) {
        for (const Repeating &r : m_repeating) {
            // Series that end before the span or start after it are passed over unasked.
            if (r.latestEndMs < fromMs || r.earliestStartMs >= toMs)
                continue;
            if ((!skip || !skip(*r.fileName)) && !collectSeries(*r.series, fromMs, toMs, calendar, out, &budget))
                cutShort.insert(*r.fileName);
        }
        return;
    }
    // A span from day 100 to 130 fills days 69 to 161. Days 120 to 150 are then read from the same
    // window, while 140 to 170 fills it anew.
    if (fromMs < m_windowFromMs || toMs > m_windowToMs)
        fillWindow(fromMs - windowSlackMs, toMs + windowSlackMs);
    // Runs after the fill, which may have just marked more series as expanded per span.
    for (const Repeating &r : m_repeating) {
        if (!r.perSpan || r.latestEndMs < fromMs || r.earliestStartMs >= toMs || (skip && skip(*r.fileName)))
            continue;
        if (!collectSeries(*r.series, fromMs, toMs, calendar, out, &budget))
            cutShort.insert(*r.fileName);
    }
    // The same look back as for singles, by the longest occurrence in the window.
    auto w = std::lower_bound(m_window.cbegin(), m_window.cend(), fromMs - m_windowLongestMs,
                              [](const WindowEntry &e, qint64 ms) { return e.hit.startMs < ms; });
    for (; w != m_window.cend() && w->hit.startMs < toMs; ++w) {
        if (!overlaps(w->hit.startMs, w->hit.endMs, fromMs, toMs) || (skip && skip(*w->fileName)))
            continue;
        out.push_back(w->hit);
        out.back().calendar = calendar;
        out.back().made = &w->made;
    }
}
