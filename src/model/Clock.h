#pragma once

#include <QDateTime>

#include <functional>

// Where records and states take "now" from, so tests can fix the time.
using Clock = std::function<QDateTime()>;

// The wall clock, in UTC.
Clock systemClock();
