// What the poll detail works out from a loaded poll: tally rows with their badges, the default
// pick, the voter status line, the responses matrix, and the counts the sheets are given.

#include "polls/poll_tally.h"

#include <QTest>

namespace {

// Builds PollDetail values in memory and compares what the PollTally functions derive from them,
// without a backend. The vote and poll helpers fill just the fields the tests need, so a case can
// give a tally that disagrees with its votes. The three slot texts share one ISO form, so their
// text order A, B, C is also their time order, and the expected row and column orders rest on
// that.
const QString A = QStringLiteral("2030-03-04T09:00:00.000Z");
const QString B = QStringLiteral("2030-03-04T10:00:00.000Z");
const QString C = QStringLiteral("2030-03-04T11:00:00.000Z");

PollVoteDTO vote(qint64 id, const QString &name, const QString &email, const QStringList &yes = {})
{
    PollVoteDTO v;
    v.id = id;
    v.voterName = name;
    v.voterEmail = email;
    v.yesSlots = yes;
    return v;
}

// The tally is given apart from the votes, and the vote list is left alone until a test assigns
// one. Slots keep the order given here, so a test can pass them unsorted.
PollDetail poll(const QStringList &texts, const QMap<QString, qint64> &tally, const QString &status = QStringLiteral("open"))
{
    PollDetail d;
    d.poll.slots_ = texts;
    d.poll.status = status;
    d.tally = tally;
    return d;
}

using Tally = QMap<QString, qint64>;
using Invitees = std::optional<QList<PollInviteeDTO>>;

} // namespace

// These types travel through QFETCH as meta types, and the macro belongs at global scope. The
// aliases above also keep the comma of QMap<QString, qint64> out of the macro's argument.
Q_DECLARE_METATYPE(PollDetail)
Q_DECLARE_METATYPE(Tally)
Q_DECLARE_METATYPE(Invitees)

class TestPollTally : public QObject {
    Q_OBJECT

private slots:
    void rowsCarryCountsAndBadges_data()
    {
        QTest::addColumn<PollDetail>("detail");
        QTest::addColumn<QStringList>("expected"); // slot:count:r(ecommended):w(inner) in row order

        // Slots go in as C, A, B and come out sorted. The top count is 3, so B and C are both
        // recommended and A, with 2, is not.
        QTest::newRow("two share the top") << poll({C, A, B}, Tally{{A, 2}, {B, 3}, {C, 3}})
                                           << QStringList{A + ":2::", B + ":3:r:", C + ":3:r:"};
        QTest::newRow("all zero") << poll({A, B}, Tally{{A, 0}, {B, 0}}) << QStringList{A + ":0::", B + ":0::"};
        QTest::newRow("empty tally") << poll({A}, Tally{}) << QStringList{A + ":0::"};
        // The top count comes from the whole tally: C's 5 keeps A from being recommended, although
        // A's 1 leads among the rows.
        QTest::newRow("missing from tally counts 0; extra tally entry is no row")
            << poll({A, B}, Tally{{A, 1}, {C, 5}}) << QStringList{A + ":1::", B + ":0::"};
        PollDetail closed = poll({A, B}, Tally{{A, 1}, {B, 4}}, QStringLiteral("closed"));
        // The winner mark follows winningSlot, not the count: A wins with 1 against B's 4.
        closed.poll.winningSlot = A;
        QTest::newRow("closed: no recommendation, winner marked") << closed << QStringList{A + ":1::w", B + ":4::"};
        // The status is matched with case, so "Open" does not count as open.
        PollDetail other = poll({A}, Tally{{A, 2}}, QStringLiteral("Open"));
        QTest::newRow("status other than open") << other << QStringList{A + ":2::"};
        QTest::newRow("raw text sorts as text") << poll({QStringLiteral("not a date"), B}, Tally{})
                                                << QStringList{B + ":0::", QStringLiteral("not a date:0::")};
    }

    void rowsCarryCountsAndBadges()
    {
        QFETCH(PollDetail, detail);
        QFETCH(QStringList, expected);
        QStringList got;
        for (const PollTally::Row &row : PollTally::rows(detail))
            got << QStringLiteral("%1:%2:%3:%4").arg(row.slot).arg(row.count).arg(row.recommended ? "r" : "").arg(row.winner ? "w" : "");
        QCOMPARE(got, expected);
    }

    void defaultPick_data()
    {
        QTest::addColumn<Tally>("tally");
        QTest::addColumn<QString>("pick"); // empty: none

        // The map runs in key order and a later slot has to beat the lead: B's 3 passes A's 2, C's
        // 3 merely ties, so B stays.
        QTest::newRow("first of the strictly largest") << Tally{{A, 2}, {B, 3}, {C, 3}} << B;
        QTest::newRow("first entry leads") << Tally{{A, 4}, {B, 3}} << A;
        QTest::newRow("single") << Tally{{C, 1}} << C;
        // A pick needs a count above zero; the rows below hold it to that for an empty map and a
        // negative count too.
        QTest::newRow("all zero") << Tally{{A, 0}, {B, 0}} << QString();
        QTest::newRow("empty") << Tally{} << QString();
        QTest::newRow("negative only") << Tally{{A, -1}} << QString();
    }

    void defaultPick()
    {
        QFETCH(Tally, tally);
        QFETCH(QString, pick);
        const std::optional<QString> got = PollTally::defaultPick(tally);
        QCOMPARE(got.value_or(QString()), pick);
        // The value_or comparison alone would let an engaged but empty string pass for no pick.
        QCOMPARE(got.has_value(), !pick.isEmpty());
    }

    void voterStatus_data()
    {
        QTest::addColumn<Invitees>("invitees");
        QTest::addColumn<QList<PollVoteDTO>>("votes");
        QTest::addColumn<QString>("text"); // empty: no line
        QTest::addColumn<bool>("allVoted");

        const PollInviteeDTO ann{QStringLiteral("Ann"), QStringLiteral("ann@x.org")};
        // Matching ignores the mixed case here, while the status line prints the address as the
        // invitee entry has it.
        const PollInviteeDTO bo{QStringLiteral("Bo"), QStringLiteral("Bo@X.org")};
        const PollInviteeDTO cy{QStringLiteral("Cy"), QStringLiteral("cy@x.org")};
        QTest::newRow("two awaited of three") << Invitees(QList{ann, bo, cy})
                                              << QList{vote(1, "Ann", "ann@x.org")}
                                              << "Awaiting 2 of 3: Bo (Bo@X.org), Cy (cy@x.org)" << false;
        QTest::newRow("case-insensitive match") << Invitees(QList{ann, bo}) << QList{vote(1, "Bo", "bo@x.org")}
                                                << "Awaiting 1 of 2: Ann (ann@x.org)" << false;
        QTest::newRow("all voted") << Invitees(QList{ann, bo})
                                   << QList{vote(1, "Bo", "bo@x.org"), vote(2, "Ann", "ANN@x.org")}
                                   << "All 2 invitees voted." << true;
        QTest::newRow("outsiders count neither way") << Invitees(QList{ann}) << QList{vote(1, "Zed", "zed@x.org")}
                                                     << "Awaiting 1 of 1: Ann (ann@x.org)" << false;
        // Invitee entries are counted, not distinct addresses, hence 2 of 2.
        QTest::newRow("repeated invitee listed twice") << Invitees(QList{ann, ann}) << QList<PollVoteDTO>{}
                                                       << "Awaiting 2 of 2: Ann (ann@x.org), Ann (ann@x.org)" << false;
        // No list and an empty list both give no status, so the allVoted column is not read for
        // these two rows.
        QTest::newRow("open to anyone") << Invitees() << QList<PollVoteDTO>{} << "" << false;
        QTest::newRow("empty invitee list") << Invitees(QList<PollInviteeDTO>{}) << QList<PollVoteDTO>{} << "" << false;
    }

    void voterStatus()
    {
        QFETCH(Invitees, invitees);
        QFETCH(QList<PollVoteDTO>, votes);
        QFETCH(QString, text);
        QFETCH(bool, allVoted);
        PollDetail d = poll({A}, {});
        d.poll.invitees = invitees;
        d.votes = votes;
        const auto status = PollTally::voterStatus(d);
        QCOMPARE(status.has_value(), !text.isEmpty());
        if (status) {
            QCOMPARE(status->text, text);
            QCOMPARE(status->allVoted, allVoted);
        }
    }

    void matrixSortsStablyByLowerCasedName()
    {
        // A's tally of 7 is not backed by the votes, and B has no tally entry at all, so the
        // footer differs from the two checks each slot gets.
        PollDetail d = poll({B, A}, Tally{{A, 7}});
        // Ann also says yes to C, which is no slot of this poll and so gets no column.
        d.votes = {vote(1, "bob", "b1@x", {A}), vote(2, "Ann", "a@x", {B, C}), vote(3, "Bob", "b2@x", {}),
                   vote(4, "BOB", "b3@x", {A, B})};
        const PollTally::Matrix m = PollTally::matrix(d);
        QCOMPARE(m.slotTexts, (QStringList{A, B}));
        // Equal lower-cased names keep the backend's order.
        QCOMPARE(m.voteOrder, (QList<int>{1, 0, 2, 3}));
        // Row i belongs to votes[voteOrder[i]] and its columns follow slotTexts. Ann comes first
        // with {false, true}: not A, but B.
        QCOMPARE(m.yes, (QList<QVector<bool>>{{false, true}, {true, false}, {false, false}, {true, true}}));
        // The footer is the backend's tally, not a count of the checks.
        QCOMPARE(m.yesCounts, (QList<qint64>{7, 0}));
    }

    void yesCount_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<qint64>("count");
        QTest::newRow("exact text") << A << qint64(2);
        // Slots are compared as text: the absent fraction means no match, even at the same
        // instant.
        QTest::newRow("same instant, other form") << QStringLiteral("2030-03-04T09:00:00Z") << qint64(0);
        QTest::newRow("nobody") << C << qint64(0);
    }

    void yesCount()
    {
        QFETCH(QString, slot);
        QFETCH(qint64, count);
        const QList<PollVoteDTO> votes{vote(1, "a", "a@x", {A, B}), vote(2, "b", "b@x", {A}), vote(3, "c", "c@x", {B})};
        QCOMPARE(PollTally::yesCount(votes, slot), count);
    }

    void recipientCount_data()
    {
        QTest::addColumn<QList<PollVoteDTO>>("votes");
        QTest::addColumn<Invitees>("invitees");
        QTest::addColumn<qint64>("count");
        const PollInviteeDTO ann{QStringLiteral("Ann"), QStringLiteral("Ann@X.org")};
        const PollInviteeDTO bo{QStringLiteral("Bo"), QStringLiteral("bo@x.org")};
        // The voter Ann and the invitee Ann fold into one address, and Bo adds the second.
        QTest::newRow("voter and invitee differ in case") << QList{vote(1, "Ann", "ann@x.org")} << Invitees(QList{ann, bo})
                                                          << qint64(2);
        QTest::newRow("no invitee list: voters only") << QList{vote(1, "a", "a@x"), vote(2, "b", "B@x"), vote(3, "b", "b@x")}
                                                      << Invitees() << qint64(2);
        // An empty address is kept as a value of its own, and two of them fold into one.
        QTest::newRow("empty address is one recipient") << QList{vote(1, "a", ""), vote(2, "b", "")}
                                                        << Invitees() << qint64(1);
        QTest::newRow("nobody") << QList<PollVoteDTO>{} << Invitees(QList<PollInviteeDTO>{}) << qint64(0);
    }

    void recipientCount()
    {
        QFETCH(QList<PollVoteDTO>, votes);
        QFETCH(Invitees, invitees);
        QFETCH(qint64, count);
        QCOMPARE(PollTally::recipientCount(votes, invitees), count);
    }

    void votesText()
    {
        QCOMPARE(PollTally::votesText(0), QStringLiteral("0 votes"));
        QCOMPARE(PollTally::votesText(1), QStringLiteral("1 vote"));
        QCOMPARE(PollTally::votesText(2), QStringLiteral("2 votes"));
    }
};

QTEST_GUILESS_MAIN(TestPollTally)
#include "tst_poll_tally.moc"
