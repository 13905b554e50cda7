#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class DevServer;

// What the proposal route of the development backend keeps: every proposal made, with its slots.

struct DevProposal {
    QString token;
    QString identitySlug;
    QString eventSlug;
    QStringList slotList;
    QString url;
};

class DevProposals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The state of a server (made with its routes).
    static DevProposals &of(DevServer &server);

    const QList<DevProposal> &proposals() const { return m_proposals; }
    void add(DevProposal proposal) { m_proposals.append(std::move(proposal)); }

private:
    QList<DevProposal> m_proposals;
};
