/*
 * Builds the error with one fixed message, whatever its kind.
 */
#include "share/ProviderError.h"

ProviderError::ProviderError(Kind kind)
    : OrvelError(QStringLiteral("The shared item holds no value of the requested kind."))
    , m_kind(kind)
{
}
