#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// What reaches the guest when a proposal link is shared: the bare link, or a short message as
// plain text and HTML in which each offered time links to the proposal with that time chosen.
// Every text is fixed to the character; they are built by joining strings, never through a URL
// type, so nothing is re-encoded.
namespace ProposalSharing {

// The link, "?slot=" (also when the link has a query already) and the start in UTC with
// milliseconds: "https://x/p/abc?slot=2026-03-10T14:00:00.000Z".
QString slotLink(const QString &link, const QDateTime &start);

// "&", "<", ">", '"' and "'" replaced, in that order, by their entities.
QString htmlEscape(QString text);

// The message for the given starts (any order; listed earliest first).
QString plainText(const QString &link, QList<QDateTime> starts);
QString html(const QString &link, QList<QDateTime> starts);

// Replace whatever the clipboard held: the link alone as plain text, or the message as plain text
// and HTML together.
void copyLink(const QString &link);
void copyRichText(const QString &link, const QList<QDateTime> &starts);

} // namespace ProposalSharing
