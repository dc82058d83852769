/*
 * Picks the alert text for a failed load from the kind of failure the state records. A refused API
 * key comes first, then a refused bookmark (for the list only), and anything else is a networking
 * error. The strings are translated under the ListFailureText context.
 */
#include "views/ListFailureText.h"

#include "list/ListState.h"
#include "tag/TagState.h"

#include <QCoreApplication>

namespace {

ListFailureText tokenRefused()
{
    // The share tool has no settings of its own: the application's are named in both.
    return { QCoreApplication::translate("ListFailureText", "API Key Refused"),
        QCoreApplication::translate("ListFailureText",
            "The server did not accept the API key. Set the key in orvel's Settings, on the Account tab.") };
}

ListFailureText networkingError()
{
    return { QCoreApplication::translate("ListFailureText", "Networking Error"),
        QCoreApplication::translate("ListFailureText", "Please try again.") };
}

}

ListFailureText ListFailureText::of(const ListState &listState)
{
    // The key refusal is checked first, so it wins if a state reports both kinds of refusal.
    if (listState.loadingErrorIsTokenRefusal())
        return tokenRefused();
    if (listState.loadingErrorIsRefusal()) {
        return { QCoreApplication::translate("ListFailureText", "Server Refused the Bookmark"),
            QCoreApplication::translate("ListFailureText", "Correct what it names and try again.") };
    }
    return networkingError();
}

ListFailureText ListFailureText::of(const TagState &tagState)
{
    // The tag state tells apart only a refused key; every other failure reads as a networking
    // error.
    return tagState.loadingErrorIsTokenRefusal() ? tokenRefused() : networkingError();
}
