#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// What the booking-page logo block needs besides the upload call: the kind a picked file is sent
// as, the file dialog's filter, and where the stored logo is shown from.
namespace LogoUpload {

// The MIME type for a file name, from a fixed table of its lower-cased extension (jpg/jpeg, png,
// gif, webp); every other extension, and none, is sent as "image/png". Nothing from the file or the
// desktop's type database is asked, so what is sent is always one of the four.
QString mimeTypeFor(const QString &fileName);

// The largest logo file read: a bigger one is no logo, and reading it would hold up the window.
inline constexpr qint64 maxFileBytes = 10 * 1024 * 1024;

// The file dialog's filters: first every image type this build can read, then each of them alone.
QStringList nameFilters();

// The preview address: the backend base URL's text, "/uploads/" and the stored path joined as
// they are (nothing added, removed or escaped); an invalid URL when the text is not an address.
QUrl previewAddress(const QUrl &baseUrl, const QString &logoPath);

} // namespace LogoUpload
