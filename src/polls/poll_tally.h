#pragma once

#include "backend/poll_records.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// What the poll detail shows of a loaded poll, worked out without any widget: the tally rows with
// their badges, the default pick, the voter status line, the responses matrix, and the counts the
// close-and-announce and follow-up sheets are given. Slots are compared as exact text.
namespace PollTally {

struct Row {
    QString slot;
    qint64 count = 0;
    bool recommended = false;
    bool winner = false;
};

// One row per slot of the poll, in ascending text order. A slot missing from the tally counts 0;
// rows with the highest count (at least 1) are recommended while the poll is open; the row of the
// winning slot is the winner whatever the status.
QList<Row> rows(const PollDetail &detail);

// The slot picked by default: the first tally entry in the map's order, replaced only by a later
// entry with a strictly larger count; nothing when the tally is empty or the count is below 1.
std::optional<QString> defaultPick(const QMap<QString, qint64> &tally);

struct VoterStatus {
    QString text;
    bool allVoted = false;
};

// "Awaiting 2 of 3: Bo (bo@x), Cy (cy@x)" or "All 3 invitees voted."; nothing when the poll has no
// invitee list or an empty one. E-mails are compared in lower case; voters who were not invited
// count neither way.
std::optional<VoterStatus> voterStatus(const PollDetail &detail);

// The responses matrix: columns are the slots in ascending text order, rows the votes sorted by
// lower-cased name (equal names keep the backend's order).
struct Matrix {
    QStringList slotTexts;
    // Index into PollDetail::votes of each row, in row order.
    QList<int> voteOrder;
    // Per row, per column: whether that vote said yes to that slot.
    QList<QVector<bool>> yes;
    // Per column: the backend's tally (0 when absent), not a count of the rows.
    QList<qint64> yesCounts;
};
Matrix matrix(const PollDetail &detail);

// Votes whose yes slots hold exactly this slot text.
qint64 yesCount(const QList<PollVoteDTO> &votes, const QString &slot);
// Distinct lower-cased addresses among the voters and the invitees.
qint64 recipientCount(const QList<PollVoteDTO> &votes, const std::optional<QList<PollInviteeDTO>> &invitees);

// "1 vote", "0 votes", "2 votes".
QString votesText(qint64 count);

bool isOpen(const PollDetail::PollFields &poll);
bool isClosed(const PollDetail::PollFields &poll);

} // namespace PollTally
