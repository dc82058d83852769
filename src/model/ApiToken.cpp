/*
 * Checks an API key character by character for control characters and for anything beyond ASCII,
 * and gives a translated message naming the rule broken.
 */
#include "model/ApiToken.h"

#include <QCoreApplication>

namespace ApiToken {

std::optional<QString> refusalReason(const QString &token)
{
    bool control = false;
    bool beyondAscii = false;
    for (const QChar c : token) {
        // DEL (0x7F) counts as a control character; the space (0x20) passes.
        control = control || c.unicode() < 0x20 || c.unicode() == 0x7F;
        beyondAscii = beyondAscii || c.unicode() > 0x7F;
    }
    // Both flags cover the whole key, so a key with both kinds gets the control-character message.
    if (control)
        return QCoreApplication::translate("ApiToken",
            "The API key cannot hold line breaks, tabs or other control characters. Copy the key again from "
            "Linkding's settings (Settings › Integrations).");
    if (beyondAscii)
        return QCoreApplication::translate("ApiToken",
            "The API key can hold only ASCII letters, digits and punctuation. Copy the key again from Linkding's "
            "settings (Settings › Integrations).");
    return std::nullopt;
}

}
