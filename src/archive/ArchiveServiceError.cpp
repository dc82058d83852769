/*
 * Turns an ArchiveServiceError's case into its message, naming the HTTP status for a networkError
 * when one is given, and passes that text to the OrvelError base.
 */
#include "archive/ArchiveServiceError.h"

namespace {

QString caseText(ArchiveServiceError::Case errorCase, std::optional<int> httpStatus)
{
    switch (errorCase) {
    case ArchiveServiceError::Case::invalidEndpoint:
        return QStringLiteral("The tolvex endpoint is missing or not a valid URL.");
    case ArchiveServiceError::Case::networkError:
        // It was reached: what failed is tolvex's own work, which the status names.
        if (httpStatus)
            return QStringLiteral("tolvex answered with an error (HTTP status %1).").arg(*httpStatus);
        // Without a status the text names none, e.g. 503 gives "HTTP status 503" above.
        return QStringLiteral("tolvex answered with an error.");
    case ArchiveServiceError::Case::decodingError:
        return QStringLiteral("The tolvex readable endpoint's answer could not be read.");
    case ArchiveServiceError::Case::missingContent:
        return QStringLiteral("The tolvex readable endpoint's answer holds no article.");
    }
    return {};
}

}

// The status lives only in the message; only the case is kept, so errors differing just by status
// compare and hash equal.
ArchiveServiceError::ArchiveServiceError(Case errorCase, std::optional<int> httpStatus)
    : OrvelError(caseText(errorCase, httpStatus))
    , m_case(errorCase)
{
}
