#pragma once

#include "model/OrvelError.h"

#include <QHashFunctions>

#include <optional>

// The archive service's own failures of the tolvex readable call. Transport failures pass through
// as NetworkError, and failures to write the copy's files as ArchiveFileError.
class ArchiveServiceError final : public OrvelError
{
public:
    enum class Case {
        invalidEndpoint, // no metadata endpoint, a blank one, or one that is not a URL
        networkError, // the readable endpoint answered with a status outside 200-299
        decodingError, // the 2xx answer is not a readable-article object
        missingContent, // the answer has none of "content", "html" and "readable"
    };

    // httpStatus: the status tolvex answered with, for networkError; its text names it.
    explicit ArchiveServiceError(Case errorCase, std::optional<int> httpStatus = std::nullopt);

    Case errorCase() const { return m_case; }

    friend bool operator==(const ArchiveServiceError &lhs, const ArchiveServiceError &rhs)
    {
        return lhs.m_case == rhs.m_case;
    }
    friend size_t qHash(const ArchiveServiceError &error, size_t seed = 0) { return ::qHash(int(error.m_case), seed); }

private:
    Case m_case;
};
