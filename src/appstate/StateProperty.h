#pragma once

// What the state objects' property setters share.
namespace StateProperty {

// Stores the value and reports whether it differed, so the caller announces only real changes.
template <typename T> bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace StateProperty
