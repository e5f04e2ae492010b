// Field access to the step record by byte offset: most of its per-satellite
// blocks have no named member, so the step code writes and reads them at
// their fixed offsets.
#pragma once

#include "Kinradll.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace kinra {

inline constexpr double kLightSpeed = 299792458.0;   // m/s

template <typename T>
void Put(tag_StepModel& out, size_t offset, T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(reinterpret_cast<uint8_t*>(&out) + offset, &value, sizeof value);
}

template <typename T>
T Take(const tag_StepModel& in, size_t offset)
{
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&in) + offset, sizeof value);
    return value;
}

}  // namespace kinra
