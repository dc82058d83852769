#pragma once

#include <QString>

#include <optional>

// The API token as a request can carry it: in a header, where a line break would end the header
// and start another one, and whose bytes are read as ASCII.
namespace ApiToken {

// Why the token cannot be sent, in words for the user; none when it can. Refused are control
// characters (line breaks and tabs among them) and anything beyond ASCII; spaces are kept as typed.
std::optional<QString> refusalReason(const QString &token);

}
