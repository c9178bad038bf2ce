#pragma once

#include <utility>

namespace veltrane {

// Stores a new value and says whether it differed, so that setters emit only on a change.
template <typename T, typename U>
[[nodiscard]] bool assign(T& field, U&& value)
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    return true;
}

} // namespace veltrane
