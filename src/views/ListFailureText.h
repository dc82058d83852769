#pragma once

#include <QString>

class ListState;
class TagState;

// The headline and the message of the alert that tells of a failed list operation
// (ListState::showLoadingError) or tag load (TagState::showLoadingError); both programs show it with
// the failure's detail below. A refused API key says so, and where the key is set: trying again
// cannot cure it. A bookmark the server refused says so, and that it needs correcting; any other
// failure is a networking error, which trying again may cure.
struct ListFailureText {
    QString title;
    QString message;

    static ListFailureText of(const ListState &listState);
    static ListFailureText of(const TagState &tagState);
};
