#pragma once

#include "model/OrvelError.h"

#include <QHashFunctions>
#include <QString>

// A server date in none of the accepted forms. It fails the whole answer that carried it.
class DateError final : public OrvelError
{
public:
    enum class Case { invalidDate };

    // text is the date text that could not be read; it goes into what() for diagnosis.
    explicit DateError(Case errorCase = Case::invalidDate, const QString &text = QString());

    Case errorCase() const { return m_case; }

    // The stable name of the case ("invalidDate").
    static QString caseName(Case errorCase);

    // Errors compare and hash by case alone; the date text is for the reader only.
    friend bool operator==(const DateError &lhs, const DateError &rhs) { return lhs.m_case == rhs.m_case; }
    friend size_t qHash(const DateError &error, size_t seed = 0) { return ::qHash(int(error.m_case), seed); }

private:
    Case m_case;
};
