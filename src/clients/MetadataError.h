#pragma once

#include "model/OrvelError.h"

#include <QHashFunctions>

// The page-metadata service's own failures. Transport failures and unreadable answers are not
// wrapped: they arrive as NetworkError and DecodingError.
class MetadataError final : public OrvelError
{
public:
    enum class Case {
        invalidEndpoint,
        invalidURL,
        networkError,
        decodingError,
        encodingError,
    };

    explicit MetadataError(Case errorCase);
    // detail is added to the readable text only; errors still compare by case alone.
    MetadataError(Case errorCase, const QString &detail);

    Case errorCase() const { return m_case; }

    friend bool operator==(const MetadataError &lhs, const MetadataError &rhs) { return lhs.m_case == rhs.m_case; }
    friend size_t qHash(const MetadataError &error, size_t seed = 0) { return ::qHash(int(error.m_case), seed); }

private:
    Case m_case;
};
