/*
 * Works out what the poll detail displays from a loaded PollDetail, with no state kept between
 * calls. rows and matrix order the slots through the same helper, so tally rows and matrix columns
 * agree. Both take their counts from the backend's tally, while yesCount counts the votes
 * themselves. People are matched by lower-cased e-mail, but matrix rows are ordered by name.
 */
#include "polls/poll_tally.h"

#include <QSet>

#include <algorithm>

namespace PollTally {

namespace {

// Text order is time order only while the slots share one form and zone: 09:00Z sorts before
// 10:00+02:00 of the same day, which is really 08:00Z.
QStringList sortedSlots(const QStringList &texts)
{
    QStringList sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace

bool isOpen(const PollDetail::PollFields &poll)
{
    return poll.status == QLatin1String("open");
}

bool isClosed(const PollDetail::PollFields &poll)
{
    return poll.status == QLatin1String("closed");
}

QList<Row> rows(const PollDetail &detail)
{
    qint64 highest = 0;
    for (qint64 count : detail.tally)
        highest = std::max(highest, count);
    const bool open = isOpen(detail.poll);

    QList<Row> result;
    const QStringList sorted = sortedSlots(detail.poll.slots_);
    result.reserve(sorted.size());
    for (const QString &slot : sorted) {
        Row row;
        row.slot = slot;
        row.count = detail.tally.value(slot, 0);
        // Ties are all marked: counts 3, 3 and 1 recommend the first two. Without the "at least 1"
        // test, a poll with no votes would recommend every slot, since each equals the highest
        // count of 0.
        row.recommended = open && row.count >= 1 && row.count == highest;
        row.winner = detail.poll.winningSlot && *detail.poll.winningSlot == slot;
        result.append(row);
    }
    return result;
}

std::optional<QString> defaultPick(const QMap<QString, qint64> &tally)
{
    auto kept = tally.cbegin();
    if (kept == tally.cend())
        return std::nullopt;
    // QMap iterates in ascending key order, so on a tie the smaller text wins: a=2, b=3, c=3 picks
    // b.
    for (auto it = std::next(kept); it != tally.cend(); ++it) {
        if (it.value() > kept.value())
            kept = it;
    }
    if (kept.value() < 1)
        return std::nullopt;
    return kept.key();
}

std::optional<VoterStatus> voterStatus(const PollDetail &detail)
{
    if (!detail.poll.invitees || detail.poll.invitees->isEmpty())
        return std::nullopt;
    const QList<PollInviteeDTO> &invitees = *detail.poll.invitees;
    QSet<QString> voted;
    voted.reserve(detail.votes.size());
    for (const PollVoteDTO &vote : detail.votes)
        voted.insert(vote.voterEmail.toLower());

    // Invitees are not made distinct: an address invited twice is listed and counted twice.
    QStringList awaiting;
    for (const PollInviteeDTO &invitee : invitees) {
        if (!voted.contains(invitee.email.toLower()))
            awaiting.append(invitee.name + QStringLiteral(" (") + invitee.email + QLatin1Char(')'));
    }
    if (awaiting.isEmpty())
        return VoterStatus{QStringLiteral("All %1 invitees voted.").arg(invitees.size()), true};
    return VoterStatus{QStringLiteral("Awaiting %1 of %2: ").arg(awaiting.size()).arg(invitees.size())
                           + awaiting.join(QStringLiteral(", ")),
                       false};
}

Matrix matrix(const PollDetail &detail)
{
    Matrix m;
    m.slotTexts = sortedSlots(detail.poll.slots_);

    const int voteCount = int(detail.votes.size());
    QList<QString> keys;
    keys.reserve(voteCount);
    for (const PollVoteDTO &vote : detail.votes)
        keys.append(vote.voterName.toLower());
    m.voteOrder.resize(voteCount);
    for (int i = 0; i < voteCount; ++i)
        m.voteOrder[i] = i;
    // Sorts indices, not votes, so each row still leads back to its vote. The names Bo, Al, AL
    // give the order 1, 2, 0.
    std::stable_sort(m.voteOrder.begin(), m.voteOrder.end(), [&keys](int a, int b) { return keys[a] < keys[b]; });

    // Column of each slot text; a slot listed twice answers in both columns.
    QHash<QString, QList<int>> columns;
    columns.reserve(m.slotTexts.size());
    for (int c = 0; c < m.slotTexts.size(); ++c)
        columns[m.slotTexts[c]].append(c);

    m.yes.reserve(voteCount);
    for (int index : std::as_const(m.voteOrder)) {
        QVector<bool> cells(m.slotTexts.size(), false);
        for (const QString &slot : detail.votes[index].yesSlots) {
            // A yes for a slot the poll does not list has no column and is dropped.
            const auto it = columns.constFind(slot);
            if (it == columns.constEnd())
                continue;
            for (int c : *it)
                cells[c] = true;
        }
        m.yes.append(std::move(cells));
    }

    m.yesCounts.reserve(m.slotTexts.size());
    for (const QString &slot : std::as_const(m.slotTexts))
        m.yesCounts.append(detail.tally.value(slot, 0));
    return m;
}

qint64 yesCount(const QList<PollVoteDTO> &votes, const QString &slot)
{
    // Counts votes, not mentions: a vote naming the slot twice adds one.
    return std::count_if(votes.cbegin(), votes.cend(),
                         [&slot](const PollVoteDTO &vote) { return vote.yesSlots.contains(slot); });
}

qint64 recipientCount(const QList<PollVoteDTO> &votes, const std::optional<QList<PollInviteeDTO>> &invitees)
{
    // The set merges voters with invitees: votes from Bo@x and cy@x plus the invitee bo@x make 2.
    QSet<QString> people;
    for (const PollVoteDTO &vote : votes)
        people.insert(vote.voterEmail.toLower());
    if (invitees) {
        for (const PollInviteeDTO &invitee : *invitees)
            people.insert(invitee.email.toLower());
    }
    return people.size();
}

QString votesText(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" vote") : QStringLiteral(" votes"));
}

} // namespace PollTally
