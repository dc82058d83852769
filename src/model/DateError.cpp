/*
 * Builds the date error with the unreadable text in its message, and names its cases.
 */
#include "model/DateError.h"

DateError::DateError(Case errorCase, const QString &text)
    : OrvelError(QStringLiteral("The server sent a date that could not be read: \"%1\"").arg(text))
    , m_case(errorCase)
{
}

QString DateError::caseName(Case errorCase)
{
    switch (errorCase) {
    case Case::invalidDate:
        return QStringLiteral("invalidDate");
    }
    // Reached only by a value outside the enum, which gets an empty name.
    return QString();
}
