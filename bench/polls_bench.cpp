// The poll window's two heavy paths: the tally and the responses matrix of a large poll (40
// slots, 500 votes), and filling the poll list's sidebar with 1,000 polls.
#include "polls/existing_polls_view.h"
#include "polls/poll_list_model.h"
#include "polls/poll_list_store.h"
#include "polls/poll_tally.h"
#include "polls/responses_matrix_view.h"

#include <QApplication>
#include <QDateTime>
#include <QListView>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// The fixed seed gives the same poll on each run. Draws are taken in order, a name and then one
// per slot for each vote, so adding or moving a draw changes all the data after it.
PollDetail largePoll(int slotCount, int voteCount)
{
    QRandomGenerator random(42);
    PollDetail detail;
    detail.poll.status = QStringLiteral("open");
    const QDateTime first(QDate(2030, 3, 4), QTime(9, 0), Qt::UTC);
    // Slots are half an hour apart from 09:00 UTC. With 40 of them the last starts 19.5 hours
    // later, at 04:30 the next day.
    for (int s = 0; s < slotCount; ++s)
        detail.poll.slots_.append(first.addSecs(1800LL * s).toString(Qt::ISODateWithMs));
    QList<PollInviteeDTO> invitees;
    for (int v = 0; v < voteCount; ++v) {
        PollVoteDTO vote;
        vote.id = v + 1;
        // With 500 votes drawn from 200 names, names must repeat; the email, numbered by vote,
        // stays unique.
        vote.voterName = QStringLiteral("Voter %1").arg(random.bounded(200));
        vote.voterEmail = QStringLiteral("voter%1@example.org").arg(v);
        for (const QString &slot : std::as_const(detail.poll.slots_)) {
            // About one slot in three gets a yes, some 13 of 40 per vote. The tally is raised
            // together with yesSlots, so the two agree.
            if (random.bounded(3) == 0) {
                vote.yesSlots.append(slot);
                detail.tally[slot] += 1;
            }
        }
        detail.votes.append(vote);
        // The invitee's address differs from the voter's in case alone, so an exact comparison
        // would not pair them.
        invitees.append({vote.voterName, vote.voterEmail.toUpper()});
    }
    // One invitee has no vote, which leaves 501 invitees to 500 votes.
    invitees.append({QStringLiteral("Late"), QStringLiteral("late@example.org")});
    detail.poll.invitees = invitees;
    return detail;
}

QList<PollSummary> manyPolls(int count)
{
    QList<PollSummary> polls;
    for (int i = 0; i < count; ++i) {
        PollSummary p;
        p.id = i + 1;
        p.title = QStringLiteral("Poll number %1 with a longer title").arg(i);
        p.identityLabel = QStringLiteral("Work");
        // Every third poll, starting with the first, is closed: 334 of 1,000.
        p.status = i % 3 ? QStringLiteral("open") : QStringLiteral("closed");
        p.voteCount = i % 7;
        polls.append(p);
    }
    return polls;
}

// Everything the detail shows of the votes: rows with badges, default pick, status line, matrix.
void BM_TallyAndResponses(benchmark::State &state)
{
    const PollDetail detail = largePoll(40, 500);
    for (auto _ : state) {
        auto rows = PollTally::rows(detail);
        auto pick = PollTally::defaultPick(detail.tally);
        auto status = PollTally::voterStatus(detail);
        auto matrix = PollTally::matrix(detail);
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(pick);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(matrix);
    }
}
BENCHMARK(BM_TallyAndResponses)->Unit(benchmark::kMillisecond);

// The sidebar filled with 1,000 polls and laid out, as after a list reload.
void BM_PollListFill(benchmark::State &state)
{
    const QList<PollSummary> polls = manyPolls(1000);
    QListView view;
    PollListModel model;
    view.setModel(&model);
    // The view does not take ownership of its delegate; being its parent is what gets the delegate
    // deleted.
    view.setItemDelegate(new PollListDelegate(&view));
    view.resize(260, 600);
    view.show();
    for (auto _ : state) {
        model.setState(polls, false, std::nullopt);
        // Lays the items out at once instead of leaving it to a delayed layout, and the events
        // then pending are handled within the same timed iteration.
        view.doItemsLayout();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_PollListFill)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the QApplication is constructed, as that is when the platform plugin is
    // chosen. It lets the list view run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
