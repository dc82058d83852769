#pragma once

#include "OrvelError.h"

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

private:
    Case m_case;
};
