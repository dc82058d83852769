#pragma once

#include <QString>

// Reading a bookmark's URL text as the server stores it, also where Qt refuses it as a URL (a port
// beyond 65535): for showing, never for sending.
namespace UrlText {

// The text with the user info ("name:password@") of its authority taken out.
QString withoutUserInfo(const QString &url);

// The host as written (an IPv6 address with its brackets); empty when the text names none.
QString host(const QString &url);

}
