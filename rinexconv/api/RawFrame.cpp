#include "api/RawFrame.h"

#include "api/Crc32.h"

namespace obsmill {

bool RawFrame::ParseHeader() {
    if (bytes.size() < size_t(kMinHeaderLength) || bytes[0] != 0xAA || bytes[1] != 0x44 || bytes[2] != 0x12)
        return false;
    headerLength = bytes[3];
    if (headerLength < kMinHeaderLength) return false;
    messageId = LeU16(&bytes[4]);
    bodyLength = LeU16(&bytes[8]);
    timeStatus = bytes[13];
    week = LeU16(&bytes[14]);
    milliseconds = LeU32(&bytes[16]);
    return bodyLength <= kMaxBodyLength;
}

int CRawFrameReader::GetByte() {
    const int c = std::getc(m_file);
    if (c != EOF) ++m_consumed;
    return c;
}

bool CRawFrameReader::ReadExact(uint8_t* dst, size_t n) {
    const size_t got = std::fread(dst, 1, n, m_file);
    m_consumed += int64_t(got);
    return got == n;
}

bool CRawFrameReader::Next(RawFrame& frame) {
    static constexpr uint8_t kSync[3] = {0xAA, 0x44, 0x12};
    int c = GetByte();
    for (;;) {
        if (c == EOF) return false;
        if (c != kSync[0]) {
            c = GetByte();
            continue;
        }
        // A byte that breaks the sync ends the attempt; when that byte is
        // itself 0xAA it may start the next frame (a stray 0xAA before a
        // frame must not lose the frame).
        if ((c = GetByte()) != kSync[1]) continue;
        if ((c = GetByte()) != kSync[2]) continue;
        if ((c = GetByte()) == EOF) return false;
        const int headerLength = c;
        // A header too short for the fields read from it is no frame: search on.
        if (headerLength < RawFrame::kMinHeaderLength) {
            c = GetByte();
            continue;
        }
        frame.bytes.assign(size_t(headerLength), 0);
        frame.bytes[0] = kSync[0];
        frame.bytes[1] = kSync[1];
        frame.bytes[2] = kSync[2];
        frame.bytes[3] = uint8_t(headerLength);
        if (!ReadExact(frame.bytes.data() + 4, size_t(headerLength - 4))) return false;
        if (!frame.ParseHeader()) {   // oversize body: search on from here
            c = GetByte();
            continue;
        }
        const size_t rest = size_t(frame.bodyLength) + 4;
        frame.bytes.resize(size_t(headerLength) + rest);
        if (!ReadExact(frame.bytes.data() + headerLength, rest)) return false;
        if (Crc32Check(frame.bytes.data(), frame.bytes.size())) return true;
        c = GetByte();
    }
}

}  // namespace obsmill
