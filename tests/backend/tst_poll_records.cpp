// The poll, poll messaging and proposal wire records: a table of good and bad bodies per record,
// what the replies keep as they came (tally, slot texts), and the identity and equality of
// invitees.

#include "backend/poll_message_records.h"
#include "backend/poll_records.h"
#include "backend/proposal_records.h"
#include "support/record_cases.h"

#include <QSet>

namespace {

// Two times on one day, 09:00 and 14:30 in UTC, kept as texts with milliseconds. The same texts
// serve as list entries and as tally keys, so their exact spelling matters.
const QString slotA = QStringLiteral("2026-03-10T09:00:00.000Z");
const QString slotB = QStringLiteral("2026-03-10T14:30:00.000Z");

// The arguments are two plain texts in the order name, email. Swapping them compiles and gives a
// body that still has the right keys.
QJsonObject invitee(const QString &name, const QString &email)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("email"), email}};
}

QJsonArray invitees()
{
    return {invitee(QStringLiteral("Bea"), QStringLiteral("bea@example.org")),
            invitee(QStringLiteral("Cy"), QStringLiteral("cy@example.org"))};
}

// The fields a summary and the single-poll reply share.
QJsonObject pollCommon()
{
    // Holds 13 keys, including the four optional ones, so the rows can leave those out one way or
    // another. The poll is closed, which fits a winning slot and a closing time being set.
    // createdAt and closedAt are spelled with a space and no zone, unlike the slots.
    return {{QStringLiteral("id"), 42},
            {QStringLiteral("publicToken"), QStringLiteral("poll_abc")},
            {QStringLiteral("title"), QStringLiteral("Retro")},
            {QStringLiteral("description"), QStringLiteral("Sprint 12")},
            {QStringLiteral("durationMin"), 60},
            {QStringLiteral("useMeet"), true},
            {QStringLiteral("slots"), QJsonArray{slotA, slotB}},
            {QStringLiteral("invitees"), invitees()},
            {QStringLiteral("status"), QStringLiteral("closed")},
            {QStringLiteral("winningSlot"), slotA},
            {QStringLiteral("createdAt"), QStringLiteral("2026-03-01 10:00:00")},
            {QStringLiteral("closedAt"), QStringLiteral("2026-03-05 18:00:00")},
            {QStringLiteral("url"), QStringLiteral("https://q.example/poll/poll_abc")}};
}

// Used for both PollSummary and PollFields. A key that becomes optional in only one of them should
// be added at that row, as calendarEventId is, and not here.
const QStringList pollOptionals = {QStringLiteral("description"), QStringLiteral("invitees"),
                                   QStringLiteral("winningSlot"), QStringLiteral("closedAt")};

// 16 keys: the 13 common ones and three found only in the list reply. voteCount is a plain number
// here, with no votes beside it to count.
QJsonObject summary()
{
    QJsonObject o = pollCommon();
    o.insert(QStringLiteral("identitySlug"), QStringLiteral("ann"));
    o.insert(QStringLiteral("identityLabel"), QStringLiteral("Ann Example"));
    o.insert(QStringLiteral("voteCount"), 2);
    return o;
}

// 15 keys: the 13 common ones plus identityId and calendarEventId. The list's identity and vote
// count keys are not part of this record.
QJsonObject pollFields()
{
    QJsonObject o = pollCommon();
    o.insert(QStringLiteral("identityId"), 7);
    o.insert(QStringLiteral("calendarEventId"), QStringLiteral("evt_1"));
    return o;
}

// The vote says yes to slotA only. That agrees with the tally in detail(), where slotA has 1 and
// slotB has 0.
QJsonObject vote()
{
    return {{QStringLiteral("id"), 9},
            {QStringLiteral("pollId"), 42},
            {QStringLiteral("voterName"), QStringLiteral("Bea")},
            {QStringLiteral("voterEmail"), QStringLiteral("bea@example.org")},
            {QStringLiteral("yesSlots"), QJsonArray{slotA}},
            {QStringLiteral("createdAt"), QStringLiteral("2026-03-02 08:00:00")},
            {QStringLiteral("updatedAt"), QStringLiteral("2026-03-03 08:00:00")}};
}

// Smaller than the identity of the identity list: three keys, and the table treats each of them as
// optional.
QJsonObject identity()
{
    return {{QStringLiteral("slug"), QStringLiteral("ann")},
            {QStringLiteral("label"), QStringLiteral("Ann Example")},
            {QStringLiteral("timezone"), QStringLiteral("Europe/Berlin")}};
}

// The tally is an object whose keys are slot texts and whose values are counts. The keys are data,
// so a reader can't look for fixed names there.
QJsonObject detail()
{
    return {{QStringLiteral("poll"), pollFields()},
            {QStringLiteral("identity"), identity()},
            {QStringLiteral("votes"), QJsonArray{vote()}},
            {QStringLiteral("tally"), QJsonObject{{slotA, 1}, {slotB, 0}}}};
}

// slotB comes first and appears twice. The body survives reading and writing only if the slots are
// neither sorted nor stripped of duplicates.
QJsonObject pollCreate()
{
    return {{QStringLiteral("identitySlug"), QStringLiteral("ann")},
            {QStringLiteral("title"), QStringLiteral("Retro")},
            {QStringLiteral("description"), QStringLiteral("Sprint 12")},
            {QStringLiteral("durationMin"), 60},
            {QStringLiteral("useMeet"), false},
            {QStringLiteral("slots"), QJsonArray{slotB, slotA, slotB}},
            {QStringLiteral("invitees"), invitees()}};
}

// The description is empty but present, which is different from leaving it out. Only addSlots may
// be missing from a patch.
QJsonObject pollPatch()
{
    return {{QStringLiteral("title"), QStringLiteral("Retro")},
            {QStringLiteral("description"), QString()},
            {QStringLiteral("durationMin"), 45},
            {QStringLiteral("useMeet"), true},
            {QStringLiteral("openToAnyone"), true},
            {QStringLiteral("invitees"), invitees()},
            {QStringLiteral("addSlots"), QJsonArray{slotB}}};
}

// A partly successful result: ok is true although one share failed. The counts and the list of
// failures are separate values, and the record has to carry them side by side.
QJsonObject followupResult()
{
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("shared"), 1},
            {QStringLiteral("shareFailures"),
             QJsonArray{QJsonObject{{QStringLiteral("email"), QStringLiteral("cy@example.org")},
                                    {QStringLiteral("error"), QStringLiteral("no Google account")}}}},
            {QStringLiteral("emailed"), 2},
            {QStringLiteral("emailFailed"), 0},
            {QStringLiteral("totalRecipients"), 2}};
}

// Takes the object by value, so the caller's object stays unchanged. An existing key is replaced
// and a new one added, and calls can be nested to change several keys or reach a deeper level.
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    object.insert(key, value);
    return object;
}

} // namespace

// Most of the work is in the table filled by readAndWrite_data and run by readAndWrite. The other
// two tests cover what JSON bodies alone don't show: which keys a default-built record writes, and
// how invitees compare.
class TestPollRecords : public QObject {
    Q_OBJECT
private slots:
    void readAndWrite_data()
    {
        using RecordCases::addRow;
        using RecordCases::addRows;
        using RecordCases::bytes;
        // The table's columns must exist before the first row is added.
        RecordCases::addColumns();

        addRows<PollInviteeDTO>(QStringLiteral("PollInviteeDTO"), invitee(QStringLiteral("Bea"), QStringLiteral("bea@example.org")), {});
        addRows<PollCreate>(QStringLiteral("PollCreate"), pollCreate(), {QStringLiteral("description"), QStringLiteral("invitees")});
        addRows<PollCreateResult>(QStringLiteral("PollCreateResult"), {{QStringLiteral("url"), QStringLiteral("https://q.example/poll/x")}}, {});
        addRows<PollSummary>(QStringLiteral("PollSummary"), summary(), pollOptionals);
        addRows<PollsListResponse>(QStringLiteral("PollsListResponse"), {{QStringLiteral("polls"), QJsonArray{summary()}}}, {});
        addRows<PollVoteDTO>(QStringLiteral("PollVoteDTO"), vote(), {});
        // A poll can lack a calendar event, so that key joins the shared optional ones. The sum is
        // a new list and leaves pollOptionals unchanged for PollSummary.
        addRows<PollDetail::PollFields>(QStringLiteral("PollFields"), pollFields(),
                                        pollOptionals + QStringList{QStringLiteral("calendarEventId")});
        // With all three keys optional, an empty object is a valid identity. The empty identity
        // case further down and the last check on PollIdentity rely on this.
        addRows<PollDetail::PollIdentity>(QStringLiteral("PollIdentity"), identity(),
                                          {QStringLiteral("slug"), QStringLiteral("label"), QStringLiteral("timezone")});
        // No optional keys at this level: poll, identity, votes and tally must be there. What may
        // be missing inside them is settled by the rows of the nested records.
        addRows<PollDetail>(QStringLiteral("PollDetail"), detail(), {});
        addRows<PollPatch>(QStringLiteral("PollPatch"), pollPatch(), {QStringLiteral("addSlots")});
        // false and 0 are real values here and must not be mistaken for missing ones.
        addRows<PollSendInvitesResult>(QStringLiteral("PollSendInvitesResult"),
                                       {{QStringLiteral("ok"), false}, {QStringLiteral("sent"), 0}}, {});

        // The subject is an empty text while both announcement keys may be absent, so the record
        // has to keep "empty" and "not given" apart.
        addRows<ClosePollBody>(QStringLiteral("ClosePollBody"),
                               {{QStringLiteral("winningSlot"), slotA},
                                {QStringLiteral("announcementSubject"), QString()},
                                {QStringLiteral("announcementBody"), QStringLiteral("See you, {name}")}},
                               {QStringLiteral("announcementSubject"), QStringLiteral("announcementBody")});
        addRows<PollCloseResult>(QStringLiteral("PollCloseResult"),
                                 {{QStringLiteral("ok"), true}, {QStringLiteral("invited"), 3},
                                  {QStringLiteral("calendarEventId"), QStringLiteral("evt_1")}},
                                 {QStringLiteral("calendarEventId")});
        // guidance is required even when there is none to give: an empty text is sent and the key
        // stays.
        addRows<AIAnnounceRequest>(QStringLiteral("AIAnnounceRequest"),
                                   {{QStringLiteral("winningSlot"), slotA}, {QStringLiteral("guidance"), QString()}}, {});
        addRows<AIAnnounceResult>(QStringLiteral("AIAnnounceResult"),
                                  {{QStringLiteral("subject"), QStringLiteral("Set")}, {QStringLiteral("body"), QStringLiteral("Hi {name}")}}, {});
        addRows<AISuggestRequest>(QStringLiteral("AISuggestRequest"), {{QStringLiteral("guidance"), QStringLiteral("friendly")}}, {});
        addRows<AISuggestResult>(QStringLiteral("AISuggestResult"),
                                 {{QStringLiteral("suggestedSlots"), QJsonArray{slotB}},
                                  {QStringLiteral("emailSubject"), QStringLiteral("Reminder")},
                                  {QStringLiteral("emailBody"), QStringLiteral("Hi {name}")}},
                                 {});
        addRows<NudgeRequest>(QStringLiteral("NudgeRequest"),
                              {{QStringLiteral("subject"), QStringLiteral("Reminder")},
                               {QStringLiteral("body"), QStringLiteral("Hi {name}")},
                               {QStringLiteral("addSlots"), QJsonArray{slotB, slotA}}},
                              {QStringLiteral("addSlots")});
        addRows<NudgeResult>(QStringLiteral("NudgeResult"),
                             {{QStringLiteral("ok"), true}, {QStringLiteral("sent"), 2},
                              {QStringLiteral("totalVoters"), 3}, {QStringLiteral("addedSlots"), 1}},
                             {});
        addRows<AIFollowupRequest>(QStringLiteral("AIFollowupRequest"),
                                   {{QStringLiteral("docUrl"), QStringLiteral("https://docs.example/d/1")},
                                    {QStringLiteral("guidance"), QString()}},
                                   {});
        addRows<AIFollowupResult>(QStringLiteral("AIFollowupResult"),
                                  {{QStringLiteral("subject"), QStringLiteral("Notes")}, {QStringLiteral("body"), QStringLiteral("Here")}}, {});
        addRows<FollowupRequest>(QStringLiteral("FollowupRequest"),
                                 {{QStringLiteral("docUrl"), QStringLiteral("https://docs.example/d/1")},
                                  {QStringLiteral("driveRole"), QStringLiteral("commenter")},
                                  {QStringLiteral("subject"), QStringLiteral("Notes")},
                                  {QStringLiteral("body"), QStringLiteral("Hi {name}")}},
                                 {});
        // A failure may come without a reason, but it must name the email it concerns.
        addRows<FollowupShareFailure>(QStringLiteral("FollowupShareFailure"),
                                      {{QStringLiteral("email"), QStringLiteral("cy@example.org")},
                                       {QStringLiteral("error"), QStringLiteral("no Google account")}},
                                      {QStringLiteral("error")});
        addRows<FollowupResult>(QStringLiteral("FollowupResult"), followupResult(), {});
        // The same slot twice, which must be written back as two entries.
        addRows<ProposalCreate>(QStringLiteral("ProposalCreate"),
                                {{QStringLiteral("identitySlug"), QStringLiteral("ann")},
                                 {QStringLiteral("eventSlug"), QStringLiteral("intro")},
                                 {QStringLiteral("slots"), QJsonArray{slotA, slotA}}},
                                {});
        addRows<ProposalCreateResult>(QStringLiteral("ProposalCreateResult"),
                                      {{QStringLiteral("url"), QStringLiteral("https://q.example/p/1")}}, {});

        // Empty lists are kept as such, apart from absent ones.
        const auto kept = [](const QString &record, const QString &name, const QJsonObject &body) {
            // The body serves as both the input and the expected output, so a row passes only if
            // reading and writing it again changes nothing.
            addRow(record, name, bytes(body), true, body);
        };
        // An absent list and an empty one are both allowed for invitees in a PollCreate. Turning
        // the empty list into an absent one would lose that difference.
        kept(QStringLiteral("PollCreate"), QStringLiteral("empty invitee list"), with(pollCreate(), QStringLiteral("invitees"), QJsonArray()));
        kept(QStringLiteral("PollCreate"), QStringLiteral("empty description"), with(pollCreate(), QStringLiteral("description"), QString()));
        kept(QStringLiteral("PollPatch"), QStringLiteral("empty addSlots"), with(pollPatch(), QStringLiteral("addSlots"), QJsonArray()));
        // Empty subject and body are accepted as well, so the record itself demands no content,
        // only that the two keys are present.
        kept(QStringLiteral("NudgeRequest"), QStringLiteral("empty addSlots"),
             {{QStringLiteral("subject"), QString()}, {QStringLiteral("body"), QString()}, {QStringLiteral("addSlots"), QJsonArray()}});
        kept(QStringLiteral("AISuggestResult"), QStringLiteral("no suggested slots"),
             {{QStringLiteral("suggestedSlots"), QJsonArray()}, {QStringLiteral("emailSubject"), QString()},
              {QStringLiteral("emailBody"), QString()}});
        kept(QStringLiteral("FollowupResult"), QStringLiteral("no share failures"),
             with(followupResult(), QStringLiteral("shareFailures"), QJsonArray()));
        kept(QStringLiteral("PollVoteDTO"), QStringLiteral("no slot suits"), with(vote(), QStringLiteral("yesSlots"), QJsonArray()));
        kept(QStringLiteral("PollsListResponse"), QStringLiteral("no polls"), {{QStringLiteral("polls"), QJsonArray()}});

        // The single-poll reply: the identity must be an object, its fields need not be there; the
        // tally is kept as sent, neither checked against the slots nor filled in.
        const QString d = QStringLiteral("PollDetail");
        kept(d, QStringLiteral("identity empty"), with(detail(), QStringLiteral("identity"), QJsonObject()));
        // The key lacks the milliseconds of slotA, so it names the same moment with a different
        // text. Matching by time would turn it into slotA, and filling gaps would add entries for
        // the two slots. The body must come back with just this key and its count of 4.
        kept(d, QStringLiteral("tally key no slot, slot without tally"),
             with(detail(), QStringLiteral("tally"), QJsonObject{{QStringLiteral("2026-03-10T09:00:00Z"), 4}}));
        // The inner call empties the tally and the outer one the votes, so both changes end up in
        // the same body.
        kept(d, QStringLiteral("empty tally, no votes"),
             with(with(detail(), QStringLiteral("tally"), QJsonObject()), QStringLiteral("votes"), QJsonArray()));
        // Although the tally's keys are free, its values are strict. The text "1", the fraction
        // 1.5 and null must each fail the whole reply, not be converted, rounded or skipped.
        addRow(d, QStringLiteral("tally count as text"), bytes(with(detail(), QStringLiteral("tally"), QJsonObject{{slotA, QStringLiteral("1")}})), false);
        addRow(d, QStringLiteral("tally count fraction"), bytes(with(detail(), QStringLiteral("tally"), QJsonObject{{slotA, 1.5}})), false);
        addRow(d, QStringLiteral("tally count null"), bytes(with(detail(), QStringLiteral("tally"), QJsonObject{{slotA, QJsonValue::Null}})), false);
        QJsonObject noEmail = vote();
        noEmail.remove(QStringLiteral("voterEmail"));
        // The incomplete vote stands behind a complete one, so reading has to check the votes past
        // the first. Dropping the bad vote and keeping the rest would fail this row.
        addRow(d, QStringLiteral("a vote without voterEmail"), bytes(with(detail(), QStringLiteral("votes"), QJsonArray{vote(), noEmail})), false);
        addRow(d, QStringLiteral("a yes slot that is no text"),
               bytes(with(detail(), QStringLiteral("votes"), QJsonArray{with(vote(), QStringLiteral("yesSlots"), QJsonArray{1})})), false);
        // invitees may be missing from a poll, but once the list is there, its entries must be
        // complete. The fault sits three levels down: poll, invitees, entry.
        addRow(d, QStringLiteral("an invitee without name"),
               bytes(with(detail(), QStringLiteral("poll"),
                          with(pollFields(), QStringLiteral("invitees"), QJsonArray{QJsonObject{{QStringLiteral("email"), QStringLiteral("a@b")}}}))),
               false);
        // Here the expected object differs from the input. The extra timezone in the poll is
        // ignored on reading and gone on writing, so the result equals plain detail(). An added
        // key in a reply therefore does not break reading.
        addRow(d, QStringLiteral("unknown keys deep inside"),
               bytes(with(detail(), QStringLiteral("poll"), with(pollFields(), QStringLiteral("timezone"), QStringLiteral("UTC")))), true, detail());

        const QString list = QStringLiteral("PollsListResponse");
        QJsonObject noCount = summary();
        noCount.remove(QStringLiteral("voteCount"));
        // One bad summary makes the whole list unreadable, even with a good one before it.
        addRow(list, QStringLiteral("one summary without voteCount"), bytes({{QStringLiteral("polls"), QJsonArray{summary(), noCount}}}), false);
        addRow(list, QStringLiteral("a bare array"), "[]", false);
        // A number is not taken for a truth value, so 0 must fail and not be read as false.
        addRow(QStringLiteral("PollSummary"), QStringLiteral("useMeet as 0"), bytes(with(summary(), QStringLiteral("useMeet"), 0)), false);
        addRow(QStringLiteral("PollSummary"), QStringLiteral("id as text"), bytes(with(summary(), QStringLiteral("id"), QStringLiteral("42"))), false);
        // The status is carried as text and not matched against a fixed set of words, so a word
        // such as archived is read and written back unchanged.
        addRow(QStringLiteral("PollSummary"), QStringLiteral("unknown status word kept"),
               bytes(with(summary(), QStringLiteral("status"), QStringLiteral("archived"))), true,
               with(summary(), QStringLiteral("status"), QStringLiteral("archived")));
    }

    void readAndWrite() { RecordCases::check(); }

    void absentOptionalsAreNotWritten()
    {
        PollCreate create;
        create.identitySlug = QStringLiteral("ann");
        create.title = QStringLiteral("Retro");
        create.durationMin = 30;
        // No sort is needed, because QJsonObject keeps its keys in sorted order. The expected list
        // must be written in that order too. description and invitees are unset and missing, while
        // slots and useMeet appear with their default values.
        QStringList keys = create.toJson().keys();
        QCOMPARE(keys, (QStringList{"durationMin", "identitySlug", "slots", "title", "useMeet"}));
        QCOMPARE(create.toJson().value(QStringLiteral("slots")), QJsonValue(QJsonArray()));

        PollPatch patch;
        // A default patch already writes six keys, leaving out only addSlots. Code that sends a
        // patch must therefore fill in the current values first, or it sends empty texts, an empty
        // invitee list and default flags.
        QCOMPARE(patch.toJson().keys(), (QStringList{"description", "durationMin", "invitees", "openToAnyone", "title", "useMeet"}));
        QCOMPARE(patch.toJson().value(QStringLiteral("invitees")), QJsonValue(QJsonArray()));

        const ClosePollBody close{slotA, std::nullopt, std::nullopt};
        QCOMPARE(close.toJson(), (QJsonObject{{QStringLiteral("winningSlot"), slotA}}));
        // The outer parentheses are needed because the preprocessor would otherwise split the
        // braced list at its commas into extra macro arguments. Null texts still write both keys,
        // and only the unset addSlots is left out.
        QCOMPARE((NudgeRequest{QString(), QString(), std::nullopt}.toJson().keys()), (QStringList{"body", "subject"}));
        // The three identity fields start out unset, so the result is an empty object and not
        // three empty texts.
        QCOMPARE(PollDetail::PollIdentity().toJson(), QJsonObject());
    }

    void inviteeIdentityAndEquality()
    {
        const PollInviteeDTO bea{QStringLiteral("Bea"), QStringLiteral("bea@example.org")};
        const PollInviteeDTO renamed{QStringLiteral("Beatrice"), QStringLiteral("bea@example.org")};
        const PollInviteeDTO same{QStringLiteral("Bea"), QStringLiteral("bea@example.org")};
        // Contains the same two texts as bea in exchanged fields, to catch a comparison that
        // doesn't care which field a text is in.
        const PollInviteeDTO swapped{QStringLiteral("bea@example.org"), QStringLiteral("Bea")};

        // The id stays the same when only the name changes, while == sees the difference. Code
        // that looks up an invitee by id can thus still notice a new name.
        QCOMPARE(bea.id(), renamed.id());
        QVERIFY(bea != renamed);
        QVERIFY(bea == same);
        QCOMPARE(qHash(bea), qHash(same));
        QVERIFY(bea != swapped);
        // Only bea and same merge, so three of the four remain. If equality went by id alone,
        // renamed would merge with them too and the set would be smaller.
        QCOMPARE(QSet<PollInviteeDTO>({bea, renamed, same, swapped}).size(), 3);
    }
};

// Provides main() without a GUI application. The moc file has to be included after the class,
// since it refers to its definition.
QTEST_GUILESS_MAIN(TestPollRecords)
#include "tst_poll_records.moc"
