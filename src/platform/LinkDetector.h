#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Finds web addresses in free text: the link check of the add-link form and its pre-fill use it, so
// both agree on what counts as a link.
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

// The link that the whole text is once leading and trailing whitespace is removed; none when the
// text holds anything besides one link.
std::optional<QUrl> linkFromText(const QString &text);

}
