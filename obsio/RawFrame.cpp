#include "obsio/RawFrame.h"

#include <algorithm>
#include <cstring>

#include "core/Crc32.h"

namespace {

constexpr uint8_t kSync0 = 0xAA;
constexpr uint8_t kSync1 = 0x44;
constexpr uint8_t kSync2 = 0x12;
constexpr uint32_t kSyncWord = (uint32_t{kSync0} << 16) | (uint32_t{kSync1} << 8) | kSync2;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool LengthsFit(int headerLength, int bodyLength, size_t available) {
    if (headerLength < kRawHeaderLength || bodyLength > kRawMaxBodyLength) return false;
    const size_t total = static_cast<size_t>(headerLength) + static_cast<size_t>(bodyLength) + 4;
    return total <= available && total <= static_cast<size_t>(kRawFrameBufferSize);
}

RawFrame FrameFields(std::span<const uint8_t> frame) {
    const uint8_t* p = frame.data();
    RawFrame f;
    f.bytes = frame;
    f.headerLength = p[3];
    f.messageId = U16(p + 4);
    f.bodyLength = U16(p + 8);
    f.timeStatus = p[13];
    f.gpsWeek = U16(p + 14);
    f.milliseconds = U32(p + 16);
    f.versionWord = U16(p + 26);
    return f;
}

}  // namespace

std::optional<RawFrame> CheckRawFrame(std::span<const uint8_t> bytes) {
    if (bytes.size() < static_cast<size_t>(kRawHeaderLength) + 4) return std::nullopt;
    if (bytes[0] != kSync0 || bytes[1] != kSync1 || bytes[2] != kSync2) return std::nullopt;
    const int headerLength = bytes[3];
    const int bodyLength = U16(bytes.data() + 8);
    if (!LengthsFit(headerLength, bodyLength, bytes.size())) return std::nullopt;
    const size_t total = static_cast<size_t>(headerLength + bodyLength + 4);
    if (!Crc32Check(bytes.data(), static_cast<int>(total))) return std::nullopt;
    return FrameFields(bytes.first(total));
}

size_t MemoryByteSource::Read(uint8_t* out, size_t count) {
    const size_t n = std::min(count, m_bytes.size() - m_pos);
    if (n > 0) std::memcpy(out, m_bytes.data() + m_pos, n);
    m_pos += n;
    return n;
}

void MemoryByteSource::Seek(int64_t position) {
    m_pos = static_cast<size_t>(std::clamp<int64_t>(position, 0, static_cast<int64_t>(m_bytes.size())));
}

int FileByteSource::ReadByte() {
    const int c = std::fgetc(m_file);
    return c == EOF ? -1 : c;
}

size_t FileByteSource::Read(uint8_t* out, size_t count) { return std::fread(out, 1, count, m_file); }

int64_t FileByteSource::Tell() const { return std::ftell(m_file); }

void FileByteSource::Seek(int64_t position) { std::fseek(m_file, static_cast<long>(position), SEEK_SET); }

bool CRawFrameReader::Sync() {
    uint32_t window = 0;
    for (;;) {
        const int c = m_source.ReadByte();
        if (c < 0) return false;
        window = ((window << 8) | static_cast<uint32_t>(c)) & 0xFFFFFFu;
        if (window == kSyncWord) return true;
    }
}

std::optional<RawFrame> CRawFrameReader::Next() {
    uint8_t* buf = m_buffer.data();
    while (Sync()) {
        const int64_t afterSync = m_source.Tell();
        const int64_t start = afterSync - 3;
        const int h = m_source.ReadByte();
        if (h < 0) return std::nullopt;
        if (h < kRawHeaderLength) {  // not a header we can read: look again right behind the sync
            m_source.Seek(afterSync);
            continue;
        }
        buf[0] = kSync0;
        buf[1] = kSync1;
        buf[2] = kSync2;
        buf[3] = static_cast<uint8_t>(h);
        if (m_source.Read(buf + 4, static_cast<size_t>(h - 4)) != static_cast<size_t>(h - 4)) return std::nullopt;
        const int bodyLength = U16(buf + 8);
        if (bodyLength > kRawMaxBodyLength) continue;  // resume behind the header bytes just read
        if (!LengthsFit(h, bodyLength, m_buffer.size())) {
            m_source.Seek(afterSync);
            continue;
        }
        const size_t rest = static_cast<size_t>(bodyLength) + 4;
        const size_t got = m_source.Read(buf + h, rest);
        const int total = h + bodyLength + 4;
        if (got == rest && Crc32Check(buf, total)) {
            m_frameStart = start;
            return FrameFields(std::span<const uint8_t>(buf, static_cast<size_t>(total)));
        }
        m_source.Seek(m_resync == RawResyncPoint::AfterHeaderLength ? afterSync + 1 : start + h);
    }
    return std::nullopt;
}

int FinishRawFrame(std::span<uint8_t> buffer, uint16_t messageId, int bodyLength, uint16_t gpsWeek,
                   uint32_t milliseconds, uint16_t versionWord) {
    uint8_t* p = buffer.data();
    p[0] = kSync0;
    p[1] = kSync1;
    p[2] = kSync2;
    p[3] = kRawHeaderLength;
    PutU16(p + 4, messageId);
    p[6] = 2;     // message type: binary
    p[7] = 0x20;  // port address
    PutU16(p + 8, static_cast<uint16_t>(bodyLength));
    PutU16(p + 10, 0);
    p[12] = 0;
    p[13] = 180;  // time status: fine steering
    PutU16(p + 14, gpsWeek);
    PutU32(p + 16, milliseconds);
    PutU32(p + 20, 0x00100000);
    PutU16(p + 24, 0);
    PutU16(p + 26, versionWord);
    const size_t covered = static_cast<size_t>(kRawHeaderLength + bodyLength);
    PutU32(p + covered, Crc32(p, covered));
    return static_cast<int>(covered + 4);
}
