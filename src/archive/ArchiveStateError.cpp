/*
 * Builds the archive error; its message stays the same whatever case it is given.
 */
#include "archive/ArchiveStateError.h"

ArchiveStateError::ArchiveStateError(Case errorCase)
    : OrvelError(QStringLiteral("The offline copy could not be deleted."))
    , m_case(errorCase)
{
}
