// The time-proposal API of the development backend.
//
// POST /api/proposals   {"identitySlug","eventSlug","slots"} → 201 {"url"}, the booking page of
//                       the proposal, whose slots are kept

#include "devserver/dev_api.h"
#include "devserver/dev_identities.h"
#include "devserver/dev_proposals.h"

#include <QUuid>

namespace {

// Fills only the three fields the client sends; token and url keep their defaults until the route
// sets them.
DevProposal readProposal(Json::Reader &r)
{
    DevProposal p;
    p.identitySlug = r.string(QStringLiteral("identitySlug"));
    p.eventSlug = r.string(QStringLiteral("eventSlug"));
    p.slotList = r.stringList(QStringLiteral("slots"));
    return p;
}

} // namespace

// Call this only after addProposalRoutes has run for the same server: the object is found as the
// server's direct child, and the result is dereferenced without a null check.
DevProposals &DevProposals::of(DevServer &server)
{
    return *server.findChild<DevProposals *>(QString(), Qt::FindDirectChildrenOnly);
}

void addProposalRoutes(DevServer &server)
{
    auto *state = new DevProposals(&server);
    DevServer *srv = &server;

    // The sign-in test comes before the body is read, so a signed-out caller gets the unauthorized
    // reply whatever was sent.
    server.addRoute("POST", QStringLiteral("/api/proposals"), [srv, state](const DevRequest &request, const QStringList &) {
        if (!DevApi::isSignedIn(*srv, request))
            return DevApi::unauthorized();
        DevResponse error;
        auto proposal = DevApi::readBody<DevProposal>(request, readProposal, &error);
        if (!proposal)
            return error;
        if (!DevIdentities::of(*srv).eventType(proposal->identitySlug, proposal->eventSlug))
            return DevResponse::text(404, QStringLiteral("event type not found"));
        if (proposal->slotList.isEmpty())
            return DevApi::badRequest(QStringLiteral("a proposal needs at least one slot"));
        // Id128 gives 32 hex digits without braces or dashes, so the first 20 can go into a URL
        // path unescaped.
        proposal->token = QUuid::createUuid().toString(QUuid::Id128).left(20);
        proposal->url = srv->baseUrl().toString() + QStringLiteral("/p/") + proposal->token;
        state->add(*proposal);
        return DevResponse::json(201, QJsonObject{{QStringLiteral("url"), proposal->url}});
    });
}
