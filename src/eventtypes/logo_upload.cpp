/*
 * Turns a picked logo's file name into the MIME type it is sent as, lists the readable image types
 * for a file dialog, and builds the address a stored logo is shown from. The functions are
 * independent and keep no state between calls.
 */
#include "eventtypes/logo_upload.h"

#include <QHash>
#include <QImageReader>
#include <QMimeDatabase>

namespace LogoUpload {

QString mimeTypeFor(const QString &fileName)
{
    static const QHash<QString, QString> types = {
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")}, {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},  {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
    };
    // Only the part after the last slash counts, so a dot in a folder name is no extension:
    // "a.b/logo" gives none and falls back to "image/png", while "Team.JPEG" gives "jpeg" and so
    // "image/jpeg".
    const QString last = fileName.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A leading dot names a hidden file, not an extension.
    const QString extension = dot > 0 ? last.mid(dot + 1).toLower() : QString();
    return types.value(extension, QStringLiteral("image/png"));
}

QStringList nameFilters()
{
    const QMimeDatabase database;
    QStringList patterns;
    QStringList filters;
    for (const QByteArray &name : QImageReader::supportedMimeTypes()) {
        const QMimeType type = database.mimeTypeForName(QString::fromLatin1(name));
        if (!type.isValid() || type.globPatterns().isEmpty())
            continue;
        patterns += type.globPatterns();
        filters << type.filterString();
    }
    patterns.removeDuplicates();
    filters.prepend(QStringLiteral("Images (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    return filters;
}

QUrl previewAddress(const QUrl &baseUrl, const QString &logoPath)
{
    const QString text = baseUrl.toString() + QStringLiteral("/uploads/") + logoPath;
    const QUrl url(text, QUrl::StrictMode);
    // An empty base URL leaves "/uploads/a.png", which parses as a valid relative URL; the scheme
    // and host checks turn that away.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return QUrl();
    return url;
}

} // namespace LogoUpload
