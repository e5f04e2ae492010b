// The small field helpers of the project objects' archive records: one
// value read or written by the archive's direction, reserved items of the
// format (written as zero, read and dropped), and word arrays in the
// archive's array form (an MFC count, then the values little-endian).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Archive.h"

namespace modelarchive {

template <class T>
void Value(platform::Archive& ar, T& v) {
    if (ar.IsStoring())
        ar << v;
    else
        ar >> v;
}

template <class T>
void Reserved(platform::Archive& ar, int count = 1) {
    for (int i = 0; i < count; ++i) {
        T v{};
        Value(ar, v);
    }
}

template <class T>
std::vector<T> ReadWords(platform::Archive& ar) {
    const uint32_t n = ar.ReadCount(sizeof(T));
    std::vector<T> list(n);
    for (T& v : list) ar >> v;
    return list;
}

template <class T>
void WriteWords(platform::Archive& ar, const std::vector<T>& list) {
    ar.WriteCount(list.size());
    for (const T v : list) ar << v;
}

}  // namespace modelarchive
