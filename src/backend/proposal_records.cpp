/*
 * Converts the two proposal records to and from JSON, with read and toJson using the same keys;
 * createProposalOn in server_client.cpp sends a ProposalCreate as its body and takes the page link
 * out of the ProposalCreateResult that comes back.
 */
#include "backend/proposal_records.h"

ProposalCreate ProposalCreate::read(Json::Reader &reader)
{
    ProposalCreate p;
    p.identitySlug = reader.string(QStringLiteral("identitySlug"));
    p.eventSlug = reader.string(QStringLiteral("eventSlug"));
    p.slots_ = reader.stringList(QStringLiteral("slots"));
    return p;
}

QJsonObject ProposalCreate::toJson() const
{
    return Json::Writer()
        .set(QStringLiteral("identitySlug"), identitySlug)
        .set(QStringLiteral("eventSlug"), eventSlug)
        .set(QStringLiteral("slots"), slots_)
        .object();
}

ProposalCreateResult ProposalCreateResult::read(Json::Reader &reader)
{
    return ProposalCreateResult{reader.string(QStringLiteral("url"))};
}

QJsonObject ProposalCreateResult::toJson() const
{
    return Json::Writer().set(QStringLiteral("url"), url).object();
}
