#pragma once

#include <QString>

// A fresh random UUID as the system writes it everywhere: 36 characters, upper case, no braces.
QString newUuidText();
