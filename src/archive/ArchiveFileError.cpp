/*
 * Builds the error's text from the action, the path and the reason, and keeps the path.
 */
#include "archive/ArchiveFileError.h"

// For example, action "write the offline copy" reads "Could not write the offline copy <path>:
// <reason>".
ArchiveFileError::ArchiveFileError(const QString &action, const QString &path, const QString &reason)
    : OrvelError(QStringLiteral("Could not %1 %2: %3").arg(action, path, reason))
    , m_path(path)
{
}
