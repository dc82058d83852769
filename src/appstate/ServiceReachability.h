#pragma once

#include <QHashFunctions>

// Status of one service that the add-link form depends on. Only the share tool probes; in the
// application both values stay `unknown`.
enum class ServiceReachability {
    unknown, // no probe has run
    checking, // a probe is running
    reachable, // the last probe succeeded
    unreachable, // the last probe failed
    keyRefused, // the bookmark server answered the last probe, and refused the API key
};

inline size_t qHash(ServiceReachability value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}
