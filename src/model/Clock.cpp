/*
 * Hands out a clock that reads the current UTC time on each call.
 */
#include "model/Clock.h"

Clock systemClock()
{
    return [] { return QDateTime::currentDateTimeUtc(); };
}
