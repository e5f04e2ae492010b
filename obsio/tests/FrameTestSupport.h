// Frames and files for the tests of the raw message readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/Crc32.h"
#include "obsio/RawFrame.h"

namespace obsio_test {

// A frame of the given id whose body is `body`, built as the encoders do.
inline std::vector<uint8_t> MakeFrame(uint16_t id, const std::vector<uint8_t>& body, uint16_t week = 1562,
                                      uint32_t ms = 83220000, uint16_t version = 1) {
    std::vector<uint8_t> frame(kRawHeaderLength + body.size() + 4);
    std::copy(body.begin(), body.end(), frame.begin() + kRawHeaderLength);
    FinishRawFrame(frame, id, static_cast<int>(body.size()), week, ms, version);
    return frame;
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies of all good frames of a byte block.
inline std::vector<std::vector<uint8_t>> AllFrames(std::span<const uint8_t> bytes,
                                                   RawResyncPoint resync = RawResyncPoint::AfterHeaderLength) {
    MemoryByteSource source(bytes);
    CRawFrameReader reader(source, resync);
    std::vector<std::vector<uint8_t>> frames;
    while (auto f = reader.Next()) frames.emplace_back(f->bytes.begin(), f->bytes.end());
    return frames;
}

inline RawFrame View(const std::vector<uint8_t>& frame) { return *CheckRawFrame(frame); }

// A raw receiver file with no observation the epochs can be read from: the
// frames of `source` with its range logs left out or, with
// `keepDamagedRanges`, with each range log announcing one record more than
// it carries.
inline std::vector<uint8_t> RawFileWithoutObservations(const std::filesystem::path& source, bool keepDamagedRanges) {
    std::vector<uint8_t> kept;
    for (std::vector<uint8_t> frame : AllFrames(ReadFile(source))) {
        const RawFrame f = View(frame);
        if (f.messageId == kMsgCompressedRange) {
            if (!keepDamagedRanges) continue;
            std::vector<uint8_t> body(f.Body().begin(), f.Body().end());
            const uint32_t count = uint32_t(body[0]) | uint32_t(body[1]) << 8;
            body[0] = static_cast<uint8_t>(count + 1);
            body[1] = static_cast<uint8_t>((count + 1) >> 8);
            frame = MakeFrame(f.messageId, body, f.gpsWeek, f.milliseconds, f.versionWord);
        }
        kept.insert(kept.end(), frame.begin(), frame.end());
    }
    return kept;
}

// The frame dated `byS` seconds later, its CRC made to hold again, as a
// damaged receiver file can carry it.
inline std::vector<uint8_t> RedatedFrame(std::vector<uint8_t> frame, int64_t byS) {
    constexpr int64_t kWeekMs = 604800000;
    const RawFrame f = View(frame);
    const int64_t t = int64_t(f.gpsWeek) * kWeekMs + f.milliseconds + byS * 1000;
    frame[14] = static_cast<uint8_t>(t / kWeekMs);
    frame[15] = static_cast<uint8_t>((t / kWeekMs) >> 8);
    for (size_t i = 0; i < 4; ++i) frame[16 + i] = static_cast<uint8_t>((t % kWeekMs) >> (8 * i));
    const size_t covered = frame.size() - 4;
    const uint32_t crc = Crc32(frame.data(), covered);
    for (size_t i = 0; i < 4; ++i) frame[covered + i] = static_cast<uint8_t>(crc >> (8 * i));
    return frame;
}

// The good frames of a raw file with its range logs [first, first + count)
// dated `byS` seconds later.
inline std::vector<uint8_t> RawFileWithRangesMoved(const std::filesystem::path& source, size_t first, size_t count,
                                                   int64_t byS) {
    std::vector<uint8_t> kept;
    size_t range = 0;
    for (std::vector<uint8_t> frame : AllFrames(ReadFile(source))) {
        if (View(frame).messageId == kMsgCompressedRange) {
            const size_t index = range++;
            if (index >= first && index < first + count) frame = RedatedFrame(frame, byS);
        }
        kept.insert(kept.end(), frame.begin(), frame.end());
    }
    return kept;
}

}  // namespace obsio_test
