#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Finds web addresses in free text, and tells whether a whole text is one: the link check of the
// add-link form, its pre-fill, the edit form and the share tool use it, so all agree on what counts
// as a link.
//
// A link is an http or https address written with its scheme ("https://example.com/a?b#c", any
// letter case, ports, IP and internationalised hosts) that has a host. Text without a scheme
// ("www.example.com", "example.com") is not a link: the form saves the address exactly as typed,
// and a bookmark without a scheme is one that neither the server nor a browser can open. Other
// schemes (mailto:, ftp:, javascript:, file:) are never links.
//
// Within running text a link ends at whitespace or at one of < > "; sentence punctuation right
// after it (". , ; : ! ? '") and a closing bracket without its opening one inside the link are
// left out, so "(see https://example.com/a.)" finds "https://example.com/a".
namespace LinkDetector {

// The links in the text, in order of appearance.
QList<QUrl> findLinks(const QString &text);

bool containsLink(const QString &text);

// A valid http or https URL with a host: the only kind of address that is fetched, loaded in a web
// view or handed to the browser.
bool isWebLink(const QUrl &url);

// Why a whole text is not one link.
enum class TextRefusal {
    none, // it is one
    empty, // nothing but whitespace
    whitespace, // a space, a line break or another control character inside
    notAUrl, // no URL parses from it (a port out of range, characters no host name holds)
    otherScheme, // no http:// or https:// at its start
    noHost,
};

// The link that the whole text is once leading and trailing whitespace is removed: the text parses
// as a URL that isWebLink(), and links are found in it. Unlike a link in running text it keeps
// what follows the host up to its end, punctuation included ("https://example.org/wow!"), as the
// server does; whitespace inside is never part of it. None when the text is no such link.
std::optional<QUrl> linkFromText(const QString &text);
// Why linkFromText() finds none; TextRefusal::none when it finds one.
TextRefusal textRefusal(const QString &text);

}
