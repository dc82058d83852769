#include "archive/ArchiveServiceError.h"

namespace {

QString caseText(ArchiveServiceError::Case errorCase)
{
    switch (errorCase) {
    case ArchiveServiceError::Case::invalidEndpoint:
        return QStringLiteral("The tolvex endpoint is missing or not a valid URL.");
    case ArchiveServiceError::Case::networkError:
        return QStringLiteral("The tolvex readable endpoint did not answer successfully.");
    case ArchiveServiceError::Case::decodingError:
        return QStringLiteral("The tolvex readable endpoint's answer could not be read.");
    case ArchiveServiceError::Case::missingContent:
        return QStringLiteral("The tolvex readable endpoint's answer holds no article.");
    }
    return {};
}

}

ArchiveServiceError::ArchiveServiceError(Case errorCase)
    : OrvelError(caseText(errorCase))
    , m_case(errorCase)
{
}
