// The receiver's framed binary messages: three sync bytes AA 44 12, a header
// whose length stands in its fourth byte (28 as we write it), a body and a
// CRC-32 over header and body. The layout follows the NovAtel OEM binary log
// framing; the bodies of the ids below belong to their own decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

inline constexpr int kRawHeaderLength = 28;
inline constexpr int kRawMaxBodyLength = 8192;
// Room for the longest accepted body behind a 28-byte header, its CRC and
// some spare for receivers that write a longer header.
inline constexpr int kRawFrameBufferSize = kRawHeaderLength + kRawMaxBodyLength + 4 + 36;

// Message ids the main program reads or writes.
inline constexpr uint16_t kMsgGpsSubframes = 41;
inline constexpr uint16_t kMsgPosition = 42;
inline constexpr uint16_t kMsgDecodedEphemeris = 71;
inline constexpr uint16_t kMsgCompressedRange = 140;
inline constexpr uint16_t kMsgOccupation = 153;
inline constexpr uint16_t kMsgAveragedPosition = 172;
inline constexpr uint16_t kMsgEventMarkA = 231;
inline constexpr uint16_t kMsgBdsSubframes = 412;
inline constexpr uint16_t kMsgEventMarkB = 616;
inline constexpr uint16_t kMsgGlonassEphemeris = 723;
inline constexpr uint16_t kMsgGlonassStrings = 792;
inline constexpr uint16_t kMsgObservationEpoch = 916;
inline constexpr uint16_t kMsgBaseEpoch = 918;
inline constexpr uint16_t kMsgRoverEpoch = 919;
inline constexpr uint16_t kMsgGalileoEphemeris = 1122;
inline constexpr uint16_t kMsgCarrierPlan = 1575;

// Version-word markers of raw receiver files.
inline constexpr uint16_t kVersionMarked = 0x1234;
inline constexpr uint16_t kVersionSkipA = 0x1235;
inline constexpr uint16_t kVersionSkipB = 0x1236;

#pragma pack(push, 1)
// The 28-byte header as the encoders write it.
struct RawMsgHeader {
    uint8_t sync[3];
    uint8_t headerLength;
    uint16_t messageId;
    uint8_t messageType;
    uint8_t portAddress;
    uint16_t bodyLength;
    uint16_t sequence;
    uint8_t idleTime;
    uint8_t timeStatus;
    uint16_t gpsWeek;
    uint32_t milliseconds;
    uint32_t receiverStatus;
    uint16_t reserved;
    uint16_t versionWord;
};
#pragma pack(pop)
static_assert(sizeof(RawMsgHeader) == 28);
static_assert(offsetof(RawMsgHeader, messageId) == 4);
static_assert(offsetof(RawMsgHeader, bodyLength) == 8);
static_assert(offsetof(RawMsgHeader, timeStatus) == 13);
static_assert(offsetof(RawMsgHeader, gpsWeek) == 14);
static_assert(offsetof(RawMsgHeader, milliseconds) == 16);
static_assert(offsetof(RawMsgHeader, versionWord) == 26);

// One checked frame. The spans point into the buffer the frame was found
// in and stay valid only as long as that buffer does.
struct RawFrame {
    std::span<const uint8_t> bytes;  // sync bytes to CRC
    int headerLength = 0;
    uint16_t messageId = 0;
    int bodyLength = 0;
    uint8_t timeStatus = 0;
    uint16_t gpsWeek = 0;
    uint32_t milliseconds = 0;
    uint16_t versionWord = 0;

    std::span<const uint8_t> Body() const { return bytes.subspan(headerLength, bodyLength); }
    double SecondsOfWeek() const { return milliseconds / 1000.0; }
};

// The frame at the start of `bytes` when its sync, lengths and CRC hold:
// header length at least 28, body at most 8192 bytes, header + body + CRC
// within both `bytes` and the frame buffer of the readers.
std::optional<RawFrame> CheckRawFrame(std::span<const uint8_t> bytes);

// Where the search resumes after a frame whose CRC failed: the readers of
// raw receiver epochs go back to the byte behind the header-length byte,
// the ephemeris and single-difference readers to the first body byte.
enum class RawResyncPoint { AfterHeaderLength, AfterHeader };

// The bytes a frame search reads: a file or a block in memory.
class RawByteSource {
public:
    virtual ~RawByteSource() = default;
    virtual int ReadByte() = 0;                             // -1 at the end
    virtual size_t Read(uint8_t* out, size_t count) = 0;    // bytes actually read
    virtual int64_t Tell() const = 0;
    virtual void Seek(int64_t position) = 0;
};

class MemoryByteSource : public RawByteSource {
public:
    explicit MemoryByteSource(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    int ReadByte() override { return m_pos < m_bytes.size() ? m_bytes[m_pos++] : -1; }
    size_t Read(uint8_t* out, size_t count) override;
    int64_t Tell() const override { return static_cast<int64_t>(m_pos); }
    void Seek(int64_t position) override;

private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
};

// Reads an open file; the file stays the caller's.
class FileByteSource : public RawByteSource {
public:
    explicit FileByteSource(std::FILE* file) : m_file(file) {}
    int ReadByte() override;
    size_t Read(uint8_t* out, size_t count) override;
    int64_t Tell() const override;
    void Seek(int64_t position) override;

private:
    std::FILE* m_file;
};

// Finds the checked frames of a byte stream one after the other. Syncing
// slides a three-byte window, so a stray 0xAA before a frame does not hide
// it. Bad frames (short header, over-long body, failed CRC, cut off by the
// end) are dropped silently, as the receivers' files expect.
class CRawFrameReader {
public:
    CRawFrameReader(RawByteSource& source, RawResyncPoint resync)
        : m_source(source), m_resync(resync), m_buffer(kRawFrameBufferSize) {}

    // The next good frame, valid until the following call; none at the end.
    std::optional<RawFrame> Next();

    // Byte position of the sync bytes of the frame last returned.
    int64_t FrameStart() const { return m_frameStart; }

private:
    bool Sync();

    RawByteSource& m_source;
    RawResyncPoint m_resync;
    std::vector<uint8_t> m_buffer;
    int64_t m_frameStart = 0;
};

// Fills the 28 header bytes in front of a body the caller has already
// written at buffer + 28, and appends the CRC. The buffer must hold
// 28 + bodyLength + 4 bytes. Returns the frame length.
int FinishRawFrame(std::span<uint8_t> buffer, uint16_t messageId, int bodyLength, uint16_t gpsWeek,
                   uint32_t milliseconds, uint16_t versionWord);
