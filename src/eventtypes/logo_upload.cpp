#include "eventtypes/logo_upload.h"

#include <QHash>

namespace LogoUpload {

QString mimeTypeFor(const QString &fileName)
{
    static const QHash<QString, QString> types = {
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")}, {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},  {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
    };
    const QString last = fileName.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A leading dot names a hidden file, not an extension.
    const QString extension = dot > 0 ? last.mid(dot + 1).toLower() : QString();
    return types.value(extension, QStringLiteral("image/png"));
}

QStringList nameFilters()
{
    return {
        QStringLiteral("PNG image (*.png)"),
        QStringLiteral("JPEG image (*.jpg *.jpeg)"),
        QStringLiteral("GIF image (*.gif)"),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.svg *.tif *.tiff *.heic *.heif *.avif *.ico)"),
    };
}

QUrl previewAddress(const QUrl &baseUrl, const QString &logoPath)
{
    const QString text = baseUrl.toString() + QStringLiteral("/uploads/") + logoPath;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return QUrl();
    return url;
}

} // namespace LogoUpload
