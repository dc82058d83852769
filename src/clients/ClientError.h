#pragma once

#include "model/OrvelError.h"

#include <QHashFunctions>

// The bookmark client's own failure: the server endpoint, with the request's path appended, is not
// a URL. Raised before anything is sent or the token is read.
class ClientError final : public OrvelError
{
public:
    enum class Case {
        unknownURL,
    };

    explicit ClientError(Case errorCase = Case::unknownURL);

    Case errorCase() const { return m_case; }

    friend bool operator==(const ClientError &lhs, const ClientError &rhs) { return lhs.m_case == rhs.m_case; }
    friend size_t qHash(const ClientError &error, size_t seed = 0) { return ::qHash(int(error.m_case), seed); }

private:
    Case m_case;
};
