// Reading and writing the per-satellite blocks of the step record at their
// documented byte offsets. The record is a fixed little-endian layout that
// the step filter writes field by field; the engine reads it the same way
// rather than through a cast, so a field is found by its offset alone.
#pragma once

#include "Kinradll.h"
#include "KinraTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kinra::step {

// Offsets of the per-satellite arrays (entry i adds i times the width).
inline constexpr size_t kStatus1 = 464;        // bytes; frequencies 2, 3 follow at +40, +80
inline constexpr size_t kThirdQuality = 664;   // byte, low 4 bits
inline constexpr size_t kSignalByteA = 704;
inline constexpr size_t kSignalByteB = 744;
inline constexpr size_t kSnr1 = 784;           // dB-Hz; +40, +80
inline constexpr size_t kLock1 = 904;          // lock counters; +40, +80
inline constexpr size_t kValid = 1504;         // entry present
inline constexpr size_t kRange = 1544;         // doubles, m
inline constexpr size_t kBadMark = 1856;       // int32, negative = bad
inline constexpr size_t kLosX = 2184;          // doubles; y 2504, z 2824
inline constexpr size_t kLosY = 2504;
inline constexpr size_t kLosZ = 2824;
inline constexpr size_t kCode1 = 3264;         // doubles, m; +640, +1280
inline constexpr size_t kCarrier1 = 3584;      // doubles, cycles; +640, +1280
inline constexpr size_t kFreqStride = 640;     // between the double arrays of frequencies
inline constexpr size_t kByteFreqStride = 40;  // between the byte arrays of frequencies
inline constexpr size_t kVelocity = 192;       // three int32, mm/s

template <typename T>
T Get(const tag_StepModel& s, size_t offset)
{
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&s) + offset, sizeof v);
    return v;
}

template <typename T>
void Put(tag_StepModel& s, size_t offset, T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(reinterpret_cast<uint8_t*>(&s) + offset, &value, sizeof value);
}

// Satellite entries the record announces, bounded to its 40 slots.
inline int SatCount(const tag_StepModel& s)
{
    return s.satCount < 0 ? 0 : (s.satCount > kMaxEpochSats ? kMaxEpochSats : s.satCount);
}

inline uint8_t Byte(const tag_StepModel& s, size_t base, int i) { return Get<uint8_t>(s, base + i); }
inline double Double(const tag_StepModel& s, size_t base, int i) { return Get<double>(s, base + 8 * i); }
inline void PutDouble(tag_StepModel& s, size_t base, int i, double v) { Put<double>(s, base + 8 * i, v); }
inline int32_t Int(const tag_StepModel& s, size_t base, int i) { return Get<int32_t>(s, base + 4 * i); }

inline uint8_t Status(const tag_StepModel& s, int f, int i) { return Byte(s, kStatus1 + kByteFreqStride * f, i); }
inline uint8_t Snr(const tag_StepModel& s, int f, int i) { return Byte(s, kSnr1 + kByteFreqStride * f, i); }
inline uint8_t Lock(const tag_StepModel& s, int f, int i) { return Byte(s, kLock1 + kByteFreqStride * f, i); }
inline double Code(const tag_StepModel& s, int f, int i) { return Double(s, kCode1 + kFreqStride * f, i); }
inline double Carrier(const tag_StepModel& s, int f, int i) { return Double(s, kCarrier1 + kFreqStride * f, i); }
inline Vec3 LineOfSight(const tag_StepModel& s, int i)
{
    return Vec3{Double(s, kLosX, i), Double(s, kLosY, i), Double(s, kLosZ, i)};
}

}  // namespace kinra::step
