#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class DevServer;

// What the poll routes of the development backend keep: polls with their slots, invitees and
// votes, and an outbox of every e-mail and document share the backend would have sent. Tests cast
// votes as named voters and make chosen recipients fail.

struct DevInvitee {
    QString name;
    QString email;
};

struct DevVote {
    qint64 id = 0;
    qint64 pollId = 0;
    QString voterName;
    QString voterEmail;
    QStringList yesSlots;
    QString createdAt;
    QString updatedAt;

    QJsonObject toJson() const;
};

struct DevPoll {
    qint64 id = 0;
    QString publicToken;
    QString identitySlug;
    QString title;
    std::optional<QString> description;
    qint64 durationMin = 0;
    bool useMeet = false;
    QStringList slotList;
    // Absent: anyone with the link may vote.
    std::optional<QList<DevInvitee>> invitees;
    QString status = QStringLiteral("open");
    std::optional<QString> winningSlot;
    std::optional<QString> calendarEventId;
    QString createdAt;
    std::optional<QString> closedAt;
    QList<DevVote> votes;

    bool isOpen() const { return status == QLatin1String("open"); }
    // Who the backend writes to about this poll: its invitees, or, for a poll open to anyone,
    // everyone who has voted.
    QList<DevInvitee> recipients() const;
    // Everyone who has voted: the people a nudge reminds (the app counts them by vote).
    QList<DevInvitee> voters() const;
    // Yes votes per slot, every slot of the poll listed.
    QMap<QString, qint64> tally() const;
};

// One message the backend would have sent. `kind` is "invite", "announcement", "nudge" or
// "followup"; "{name}" in the texts is already filled in.
struct DevMail {
    qint64 pollId = 0;
    QString kind;
    QString to;
    QString subject;
    QString body;
};

// One document share the backend would have made.
struct DevShare {
    qint64 pollId = 0;
    QString email;
    QString docUrl;
    QString role;
};

class DevPolls : public QObject {
    Q_OBJECT
public:
    // Owned by `server`, whose identities and address the poll records name.
    explicit DevPolls(DevServer *server);

    // The state of a server (made with its routes).
    static DevPolls &of(DevServer &server);

    // A poll as the poll list gives it, and as the single-poll reply gives it.
    QJsonObject summaryJson(const DevPoll &poll) const;
    QJsonObject detailJson(const DevPoll &poll) const;
    QString voterUrl(const DevPoll &poll) const;

    const QList<DevPoll> &polls() const { return m_polls; }
    DevPoll *poll(qint64 id);
    // Stores a new poll with the next id, a public token and its creation time; returns the id.
    qint64 addPoll(DevPoll poll);
    bool removePoll(qint64 id);

    // Casts, or changes, the vote of `email` as a voter on the poll's page would. Refused (nullopt,
    // with the reason in *why) when the poll is missing or closed, when the poll has invitees and
    // `email` is not one of them, or when a yes slot is not a slot of the poll. A changed vote keeps
    // its id; a new vote gets the next id.
    std::optional<qint64> castVote(qint64 pollId, const QString &name, const QString &email,
                                   const QStringList &yesSlots, QString *why = nullptr);

    // Sending. A recipient made to fail gets nothing and is not recorded.
    const QList<DevMail> &outbox() const { return m_outbox; }
    const QList<DevShare> &shares() const { return m_shares; }
    // Records the message; false when e-mail to that address is made to fail.
    bool sendMail(DevMail mail);
    // Records the share; false with the reason (absent: none given) when it is made to fail.
    bool share(DevShare share, std::optional<QString> *reason);
    void failEmailTo(const QString &email) { m_failingEmail.insert(email); }
    void failShareWith(const QString &email, std::optional<QString> reason) { m_failingShares.insert(email, reason); }

private:
    DevServer *m_server;
    QList<DevPoll> m_polls;
    QList<DevMail> m_outbox;
    QList<DevShare> m_shares;
    QSet<QString> m_failingEmail;
    QHash<QString, std::optional<QString>> m_failingShares;
    qint64 m_nextPollId = 1;
    qint64 m_nextVoteId = 1;
};
