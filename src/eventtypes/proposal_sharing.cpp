/*
 * Builds the texts that offer proposal times to a guest and puts them on the clipboard. The plain
 * text and HTML versions share a heading, time labels and earliest-first order, but only the HTML
 * links each time; the plain text ends with the general link instead.
 */
#include "eventtypes/proposal_sharing.h"

#include "core/iso_date.h"
#include "eventtypes/slot_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

namespace ProposalSharing {

namespace {

// Goes into the HTML without escaping, so it must stay free of markup characters.
const QString heading = QStringLiteral("Here are some times that work for me. Click one to book:");

void replaceClipboard(QMimeData *data)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        // This function owns the data it is given. The clipboard takes it over in setMimeData(),
        // so without a clipboard it has to be deleted here.
        delete data;
        return;
    }
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

} // namespace

QString slotLink(const QString &link, const QDateTime &start)
{
    return link + QStringLiteral("?slot=") + IsoDate::withMilliseconds(start);
}

QString htmlEscape(QString text)
{
    // The ampersand goes first, so the entities put in afterwards are not escaped again.
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    text.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return text;
}

QString plainText(const QString &link, QList<QDateTime> starts)
{
    // Sorts the function's own copy, leaving the caller's list as it was. Times are compared as
    // instants, even across time zones.
    std::sort(starts.begin(), starts.end());
    QStringList lines;
    for (const QDateTime &start : starts)
        lines << QStringLiteral("\u2022 ") + slotLabel(start);
    return heading + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
        + QStringLiteral("(Or pick from the full list: ") + link + QStringLiteral(")");
}

QString html(const QString &link, QList<QDateTime> starts)
{
    std::sort(starts.begin(), starts.end());
    QString items;
    // The link is escaped after the slot is added, as it sits in a quoted attribute: "&" in a
    // link's query becomes "&amp;", which the reader's browser turns back.
    for (const QDateTime &start : starts)
        items += QStringLiteral("<li><a href=\"") + htmlEscape(slotLink(link, start)) + QStringLiteral("\">")
            + htmlEscape(slotLabel(start)) + QStringLiteral("</a></li>");
    return QStringLiteral("<p>") + heading + QStringLiteral("</p>\n<ul>") + items + QStringLiteral("</ul>\n")
        + QStringLiteral("<p><a href=\"") + htmlEscape(link) + QStringLiteral("\">See all options</a></p>");
}

void copyLink(const QString &link)
{
    auto *data = new QMimeData;
    data->setText(link);
    replaceClipboard(data);
}

void copyRichText(const QString &link, const QList<QDateTime> &starts)
{
    auto *data = new QMimeData;
    // Both versions go into one data object, so the program pasted into can take whichever format
    // it supports.
    data->setText(plainText(link, starts));
    data->setHtml(html(link, starts));
    replaceClipboard(data);
}

} // namespace ProposalSharing
