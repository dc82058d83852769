/*
 * Gives each MetadataError its readable text: caseText maps the case to a fixed sentence, and the
 * two-argument constructor adds the detail after it in parentheses, so networkError with "status
 * 503" reads "The metadata service did not answer successfully. (status 503)".
 */
#include "clients/MetadataError.h"

namespace {

QString caseText(MetadataError::Case errorCase)
{
    switch (errorCase) {
    case MetadataError::Case::invalidEndpoint:
        return QStringLiteral("The metadata service address is not a valid URL.");
    case MetadataError::Case::invalidURL:
        return QStringLiteral("The page address is not a valid URL.");
    case MetadataError::Case::networkError:
        return QStringLiteral("The metadata service did not answer successfully.");
    case MetadataError::Case::decodingError:
        return QStringLiteral("The metadata service's answer could not be read.");
    case MetadataError::Case::encodingError:
        return QStringLiteral("The metadata request could not be written.");
    }
    // Reached only for a value outside the listed cases, whose text is then empty.
    return {};
}

}

MetadataError::MetadataError(Case errorCase)
    : OrvelError(caseText(errorCase))
    , m_case(errorCase)
{
}

// An empty detail gives the same text as the one-argument constructor.
MetadataError::MetadataError(Case errorCase, const QString &detail)
    : OrvelError(detail.isEmpty() ? caseText(errorCase) : QStringLiteral("%1 (%2)").arg(caseText(errorCase), detail))
    , m_case(errorCase)
{
}
