#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

// Downloading an article's images into its copy's images folder and pointing the article at the
// local files, so that a stored copy shows its images without a network. Localisation never fails:
// an image that cannot be stored keeps its remote address.
//
// The downloads run on the process-wide network access, at most six at once; hashing and writing
// an image, and putting the local addresses into the article, happen on a worker thread, so a big
// image or article does not hold up the GUI thread. Everything else runs on the calling (GUI)
// thread.
namespace ImageLocalizer {

// Bigger images are not stored. A download stops as soon as the announced length or the bytes
// received pass this, rather than after the whole body has arrived.
inline constexpr qint64 maximumImageBytes = 10'000'000;
// A download that has not ended by then is given up, also when bytes keep trickling in.
inline constexpr std::chrono::seconds imageDeadline { 60 };
inline constexpr int maximumConcurrentDownloads = 6;

// <img ... src="...": group 1 is the address exactly as written between the double quotes.
const QRegularExpression &imageSourcePattern();

// The addresses to fetch, as written in the HTML: the matches of imageSourcePattern() that begin
// with "http://" or "https://" (case-sensitive), each once, in order of first appearance.
QStringList sourceAddresses(const QString &html);

// The address as it is to be fetched: character references (&amp;, &#38;, &#x26; and the other
// XML ones) decoded, as a browser reads an attribute value. Unknown references stay as written.
QString decodeCharacterReferences(const QString &text);

// "jpg", "png", ... from the MIME type (compared in lower case), else from the URL's file
// extension when it is one of the known image extensions, else "jpg".
QString fileExtension(const std::optional<QString> &mimeType, const QUrl &url);

// Fetches the address and stores its bytes in the folder under "<sha-256 hex>.<extension>",
// reusing a file of that name that exists already. The file name, or nothing when the address is
// not a URL, the fetch fails, the status lies outside 200-299, the body passes the cap, the
// deadline passes or the file cannot be written.
QCoro::Task<std::optional<QString>> downloadImage(QString address, QString imagesFolder);

// Replaces every occurrence of the addresses in the text, in one pass; at each place the longest
// address that matches wins, so an address that begins another one does not cut into it.
// Addresses without a replacement still take part in the matching and are left as they are.
// However many and long the addresses are. Touches nothing but its arguments (a worker thread may
// run it).
QString replaceAddresses(
    const QString &text, const QStringList &addresses, const QHash<QString, QString> &replacements);

// The article with every image that could be stored pointing at "<fileId>_images/<file name>", a
// path relative to the folder of the copy's HTML file. The images folder is created only when
// there is an address to fetch, and removed again when no image was stored.
QCoro::Task<QString> localizeImages(QString html, QString imagesFolder, QString fileId);

}
