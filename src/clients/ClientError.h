#pragma once

#include "model/OrvelError.h"

#include <QHashFunctions>

// The bookmark client's own failure, raised before anything is sent: the server endpoint, with
// the request's path appended, is not a URL; the keyring did not hand over the endpoint and token
// (it did not answer in time, or could not be read); or the stored token holds characters that a
// request header cannot carry.
class ClientError final : public OrvelError
{
public:
    enum class Case {
        unknownURL,
        keyringUnavailable,
        unusableToken,
    };

    // For keyringUnavailable the message is keyringReason, the keyring's own text.
    explicit ClientError(Case errorCase = Case::unknownURL, const QString &keyringReason = QString());

    Case errorCase() const { return m_case; }

    friend bool operator==(const ClientError &lhs, const ClientError &rhs) { return lhs.m_case == rhs.m_case; }
    friend size_t qHash(const ClientError &error, size_t seed = 0) { return ::qHash(int(error.m_case), seed); }

private:
    Case m_case;
};
