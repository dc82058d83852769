/*
 * Converts the one account type to and from its stored text and hashes it by that text.
 */
#include "model/AccountType.h"

QList<AccountType> AccountType::allCases()
{
    return { linkding() };
}

std::optional<AccountType> AccountType::fromRawValue(const QString &text)
{
    if (text == QLatin1String("linkding"))
        return linkding();
    return std::nullopt;
}

QString AccountType::rawValue() const
{
    switch (m_case) {
    case Case::linkding:
        return QStringLiteral("linkding");
    }
    // Reached only for a Case value outside the enum; gives empty text.
    return QString();
}

size_t qHash(const AccountType &type, size_t seed)
{
    return qHash(type.rawValue(), seed);
}
