// MSM messages of the tests, header only (no satellite): what the epoch
// assembly reads of them is their number, time field and multiple-message
// bit. Each is made from the GPS millisecond of the week of its instant,
// in its own system's time.
#pragma once

#include <cstdint>
#include <vector>

#include "rtcmstream/Frames.h"
#include "rtcmstream/MsmTime.h"

namespace msmtest {

using Message = std::vector<uint8_t>;

// A field wider than 64 bits is zeros beyond the value's own 64.
inline void Put(Message& m, size_t& bit, uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i, ++bit) {
        if (bit / 8 >= m.size()) m.push_back(0);
        if (i < 64 && ((value >> i) & 1u)) m[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
    }
}

// The whole frame, CRC included, of message `number` with `timeField`.
inline Message Frame(int number, uint32_t timeField, bool more) {
    Message m = {0xD3, 0, 0};
    size_t bit = 24;
    Put(m, bit, static_cast<uint64_t>(number), 12);
    Put(m, bit, 611, 12);  // station
    Put(m, bit, timeField, 30);
    Put(m, bit, more ? 1 : 0, 1);
    Put(m, bit, 0, 18 + 64 + 32);  // IODS to smoothing interval, empty masks
    const size_t length = m.size() - 3;
    m[1] = static_cast<uint8_t>(length >> 8);
    m[2] = static_cast<uint8_t>(length & 0xFF);
    const uint32_t crc = rtcmstream::Crc24q(m.data(), m.size());
    m.push_back(static_cast<uint8_t>(crc >> 16));
    m.push_back(static_cast<uint8_t>(crc >> 8));
    m.push_back(static_cast<uint8_t>(crc));
    return m;
}

enum class Sys { Gps, Glonass, Galileo, Bds, Qzss };

struct Spec {
    Sys system;
    int kind = 4;
};

// A message of `system` at the GPS instant `gpsMs` (ms of week): GLONASS
// on Moscow time with `leapSeconds`, BDS on BDT (or on GPS time where
// `bdsOnGpsTime`), a GLONASS day of 7 where `glonassDayUnknown`.
struct Instant {
    int64_t gpsMs = 0;
    int leapSeconds = 18;
    bool bdsOnGpsTime = false;
    bool glonassDayUnknown = false;

    Message Of(Spec s, bool more) const {
        const int64_t week = rtcmstream::kWeekMs;
        switch (s.system) {
        case Sys::Gps: return Frame(1070 + s.kind, uint32_t(gpsMs), more);
        case Sys::Galileo: return Frame(1090 + s.kind, uint32_t(gpsMs), more);
        case Sys::Qzss: return Frame(1110 + s.kind, uint32_t(gpsMs), more);
        case Sys::Bds: {
            const int64_t bdt = bdsOnGpsTime ? gpsMs : ((gpsMs - 14000) % week + week) % week;
            return Frame(1120 + s.kind, uint32_t(bdt), more);
        }
        case Sys::Glonass: {
            const int64_t moscow = ((gpsMs - leapSeconds * 1000 + 3 * 3600000) % week + week) % week;
            const int64_t day = glonassDayUnknown ? 7 : moscow / rtcmstream::kDayMs;
            return Frame(1080 + s.kind, uint32_t(day << 27 | moscow % rtcmstream::kDayMs), more);
        }
        }
        return {};
    }
};

// The messages of an instant in the order given, the bit set on all but
// the last (as receivers send them).
inline std::vector<Message> EpochOf(const Instant& at, const std::vector<Spec>& systems) {
    std::vector<Message> messages;
    for (size_t i = 0; i < systems.size(); ++i) messages.push_back(at.Of(systems[i], i + 1 < systems.size()));
    return messages;
}

}  // namespace msmtest
