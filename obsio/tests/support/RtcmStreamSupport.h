// RTCM 3 streams for tests, made from the single frames of the shared data:
// MSM frames given another epoch time, multiple-message bit or message
// number, sealed again with the CRC-24Q of the reader under test.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace rtcmtest {

using Crc24Function = uint32_t (*)(const uint8_t* bytes, size_t length);

inline std::vector<uint8_t> ReadFrameFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `count` bits of `value` from bit `first` on (bit 0 is the first
// bit of the preamble, most significant bit first).
inline void SetBits(std::vector<uint8_t>& frame, size_t first, int count, uint64_t value) {
    for (int i = 0; i < count; ++i) {
        const size_t bit = first + static_cast<size_t>(i);
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (bit % 8));
        if ((value >> (count - 1 - i)) & 1u)
            frame[bit / 8] |= mask;
        else
            frame[bit / 8] &= static_cast<uint8_t>(~mask);
    }
}

// The CRC of a frame whose bits were changed, put in again.
inline void Reseal(std::vector<uint8_t>& frame, Crc24Function crc) {
    const size_t n = frame.size() - 3;
    const uint32_t value = crc(frame.data(), n);
    frame[n] = static_cast<uint8_t>(value >> 16);
    frame[n + 1] = static_cast<uint8_t>(value >> 8);
    frame[n + 2] = static_cast<uint8_t>(value);
}

// The frames of a stream whose CRC holds, each whole (preamble to CRC), in
// their order; bytes between or after them are left out.
inline std::vector<std::vector<uint8_t>> SplitFrames(const std::vector<uint8_t>& bytes, Crc24Function crc) {
    std::vector<std::vector<uint8_t>> frames;
    size_t i = 0;
    while (i + 6 <= bytes.size()) {
        const size_t length = static_cast<size_t>(bytes[i + 1] & 0x03) << 8 | bytes[i + 2];
        const size_t end = i + length + 6;
        if (bytes[i] != 0xD3 || (bytes[i + 1] >> 2) != 0 || end > bytes.size() ||
            crc(bytes.data() + i, length + 3) !=
                (uint32_t{bytes[end - 3]} << 16 | uint32_t{bytes[end - 2]} << 8 | bytes[end - 1])) {
            ++i;
            continue;
        }
        frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
    return frames;
}

// The bits of a frame from bit `first` on, as an unsigned value.
inline uint64_t GetBits(const std::vector<uint8_t>& frame, size_t first, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        const size_t bit = first + static_cast<size_t>(i);
        value = value << 1 | ((frame[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

// The MSM frame (of any system and kind) dated `shiftMs` milliseconds
// later, across the week's turn where it comes; other frames as they are.
inline std::vector<uint8_t> MsmFrameMovedMs(std::vector<uint8_t> frame, int64_t shiftMs, Crc24Function crc) {
    const auto number = static_cast<int>(GetBits(frame, 24, 12));
    const int kind = number % 10;
    const int base = number / 10 * 10;
    if (kind < 1 || kind > 7 || base < 1070 || base > 1130) return frame;
    const int64_t weekMs = 604800000;
    if (base == 1080) {
        // Day of week and time of day on Moscow time.
        const auto ms = static_cast<int64_t>(GetBits(frame, 48, 3) * 86400000 + GetBits(frame, 51, 27));
        const int64_t shifted = ((ms + shiftMs) % weekMs + weekMs) % weekMs;
        SetBits(frame, 48, 3, static_cast<uint64_t>(shifted / 86400000));
        SetBits(frame, 51, 27, static_cast<uint64_t>(shifted % 86400000));
    } else {
        const auto ms = static_cast<int64_t>(GetBits(frame, 48, 30));
        SetBits(frame, 48, 30, static_cast<uint64_t>(((ms + shiftMs) % weekMs + weekMs) % weekMs));
    }
    Reseal(frame, crc);
    return frame;
}

// The MSM frame dated `shiftS` whole seconds later.
inline std::vector<uint8_t> ShiftedMsmFrame(std::vector<uint8_t> frame, int shiftS, Crc24Function crc) {
    return MsmFrameMovedMs(std::move(frame), shiftS * int64_t{1000}, crc);
}

// A GPS (1019) or Galileo F/NAV (1045) ephemeris frame whose toe and toc
// lie `shiftS` whole seconds later, or earlier where negative (a multiple
// of their steps, 16 s and 60 s), the week of its toe following it across
// the week's turn; other frames as they are.
inline std::vector<uint8_t> ShiftedEphemerisFrame(std::vector<uint8_t> frame, int shiftS, Crc24Function crc) {
    const auto number = static_cast<int>(GetBits(frame, 24, 12));
    if (number != 1019 && number != 1045) return frame;
    const bool gps = number == 1019;
    const int64_t step = gps ? 16 : 60;
    const int weekBits = gps ? 10 : 12, fieldBits = gps ? 16 : 14;
    const size_t tocAt = gps ? 80 : 86, toeAt = gps ? 312 : 318;
    const int64_t toe = static_cast<int64_t>(GetBits(frame, toeAt, fieldBits)) * step + shiftS;
    const int64_t toc = static_cast<int64_t>(GetBits(frame, tocAt, fieldBits)) * step + shiftS;
    const int64_t weeks = toe >= 0 ? toe / 604800 : -((-toe + 604799) / 604800);
    const int64_t modulus = int64_t{1} << weekBits;
    const int64_t week = static_cast<int64_t>(GetBits(frame, 42, weekBits)) + weeks;
    SetBits(frame, 42, weekBits, static_cast<uint64_t>((week % modulus + modulus) % modulus));
    SetBits(frame, toeAt, fieldBits, static_cast<uint64_t>((toe % 604800 + 604800) % 604800 / step));
    SetBits(frame, tocAt, fieldBits, static_cast<uint64_t>((toc % 604800 + 604800) % 604800 / step));
    Reseal(frame, crc);
    return frame;
}

// An MSM frame as message `number`, dated `gpsSecond` (GPS second of week,
// whole milliseconds; GLONASS and BDS headers in their own time scales)
// with the multiple-message bit `multiple`.
inline std::vector<uint8_t> MsmFrame(std::vector<uint8_t> frame, int number, double gpsSecond, int multiple,
                                     Crc24Function crc, int leapSeconds = 18) {
    SetBits(frame, 24, 12, static_cast<uint64_t>(number));
    const int base = number / 10 * 10;
    if (base == 1080) {
        const auto moscowMs = static_cast<int64_t>(std::llround((gpsSecond + 10800.0 - leapSeconds) * 1000.0));
        const int64_t dayMs = 86400000;
        SetBits(frame, 48, 3, static_cast<uint64_t>((moscowMs / dayMs) % 7));
        SetBits(frame, 51, 27, static_cast<uint64_t>(moscowMs % dayMs));
    } else {
        const double own = base == 1120 ? gpsSecond - 14.0 : gpsSecond;
        SetBits(frame, 48, 30, static_cast<uint64_t>(std::llround(own * 1000.0)));
    }
    SetBits(frame, 78, 1, static_cast<uint64_t>(multiple));
    Reseal(frame, crc);
    return frame;
}

// A stream as receivers send it: the `head` frames once, then per epoch
// (`epochs` of them, one second apart from `firstSecond`) the `each` frames
// (ephemerides), the MSM frames of `observed` (numbers of the stored frames,
// multiple-message bit set) and last a message `closing`, made from the
// first observed frame, with the bit clear. Empty when a frame is missing.
inline std::vector<uint8_t> StreamClosedByMessage(const std::filesystem::path& frames, const std::vector<int>& head,
                                                  const std::vector<int>& each, const std::vector<int>& observed,
                                                  int closing, int epochs, double firstSecond, Crc24Function crc) {
    auto stored = [&frames](int number) {
        return ReadFrameFile(frames / (std::to_string(number) + "_frame.bin"));
    };
    std::vector<uint8_t> stream;
    auto append = [&stream](const std::vector<uint8_t>& frame) {
        stream.insert(stream.end(), frame.begin(), frame.end());
    };
    for (int number : head) {
        const std::vector<uint8_t> frame = stored(number);
        if (frame.size() < 6) return {};
        append(frame);
    }
    for (int e = 0; e < epochs; ++e) {
        const double second = firstSecond + e;
        for (int number : each) append(stored(number));
        for (int number : observed) {
            const std::vector<uint8_t> frame = stored(number);
            if (frame.size() < 6) return {};
            append(MsmFrame(frame, number, second, 1, crc));
        }
        append(MsmFrame(stored(observed.front()), closing, second, 0, crc));
    }
    return stream;
}

}  // namespace rtcmtest
