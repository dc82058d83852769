#include "views/ListFailureText.h"

#include "list/ListState.h"

#include <QCoreApplication>

ListFailureText ListFailureText::of(const ListState &listState)
{
    if (listState.loadingErrorIsRefusal()) {
        return { QCoreApplication::translate("ListFailureText", "Server Refused the Bookmark"),
            QCoreApplication::translate("ListFailureText", "Correct what it names and try again.") };
    }
    return { QCoreApplication::translate("ListFailureText", "Networking Error"),
        QCoreApplication::translate("ListFailureText", "Please try again.") };
}
