#pragma once

#include <QList>
#include <QString>

#include <optional>

// The kind of server account. There is one; its raw value is how it is stored.
class AccountType
{
public:
    enum class Case { linkding };

    // linkding
    AccountType() = default;

    static AccountType linkding() { return AccountType(); }
    static QList<AccountType> allCases();

    // The account type whose raw value is exactly text (case and spaces count); absent otherwise.
    static std::optional<AccountType> fromRawValue(const QString &text);
    QString rawValue() const;

    Case kind() const { return m_case; }

    bool operator==(const AccountType &other) const = default;

private:
    Case m_case = Case::linkding;
};

// The hash of the raw value text.
size_t qHash(const AccountType &type, size_t seed = 0);
