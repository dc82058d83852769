#pragma once

#include "model/OrvelError.h"

#include <QHashFunctions>

// The archive state's own failure: a stored copy that could not be deleted.
class ArchiveStateError final : public OrvelError
{
public:
    enum class Case {
        unableToDelete, // the copy's HTML file, or its stored record, could not be removed
    };

    explicit ArchiveStateError(Case errorCase);

    Case errorCase() const { return m_case; }

    friend bool operator==(const ArchiveStateError &lhs, const ArchiveStateError &rhs)
    {
        return lhs.m_case == rhs.m_case;
    }
    friend size_t qHash(const ArchiveStateError &error, size_t seed = 0) { return ::qHash(int(error.m_case), seed); }

private:
    Case m_case;
};
