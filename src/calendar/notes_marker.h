#pragma once

#include <QStringView>

// Our own events (blockers, mirrors) are told from the user's by a marker in their notes, and a
// sync cycle looks for one in thousands of notes, most of which hold no "[" at all. Looking for the
// marker's first character with the vectorised search of a single character first is several
// times cheaper than a general substring search on such short texts.
namespace NotesMarker {

// Where `marker` first stands in `text`, or -1.
inline qsizetype find(QStringView text, QStringView marker)
{
    if (marker.isEmpty())
        return 0;
    const QChar first = marker.front();
    for (qsizetype at = text.indexOf(first); at >= 0 && text.size() - at >= marker.size();
         at = text.indexOf(first, at + 1)) {
        if (text.sliced(at, marker.size()) == marker)
            return at;
    }
    return -1;
}

inline bool contains(QStringView text, QStringView marker)
{
    return find(text, marker) >= 0;
}

} // namespace NotesMarker
