#pragma once

#include "model/OrvelError.h"

// An attachment delivered no value of the kind asked for, or one that cannot be turned into it.
// The shared-item walk drops it; it never reaches the user.
class ProviderError final : public OrvelError
{
public:
    enum class Kind {
        dataNotConvertible,
    };

    explicit ProviderError(Kind kind = Kind::dataNotConvertible);

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};
