#include "intake/RawFrame.h"

namespace kinra {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr int kCrcBytes = 4;
constexpr int kMinHeader = 4;
// The header fields read here end at the format word.
constexpr int kHeaderFieldsEnd = 28;

struct CrcTable {
    uint32_t entry[256];

    constexpr CrcTable() : entry()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
            entry[i] = c;
        }
    }
};

constexpr CrcTable kCrcTable;

}  // namespace

uint32_t FrameCrc32(const uint8_t* data, int n)
{
    uint32_t crc = 0;
    for (int i = 0; i < n; ++i)
        crc = (crc >> 8) ^ kCrcTable.entry[(crc ^ data[i]) & 0xFF];
    return crc;
}

bool CheckFrameCrc32(const uint8_t* data, int n)
{
    return FrameCrc32(data, n) == 0;
}

bool RawFrame::Parse(const uint8_t* frame, int length)
{
    // The sync bytes and the header length come first; the other header
    // fields are read only once the whole header is known to be there.
    if (frame == nullptr || length < kHeaderFieldsEnd)
        return false;
    if (frame[0] != 0xAA || frame[1] != 0x44 || frame[2] != 0x12 || frame[3] < kMinHeader)
        return false;
    const int header = frame[3];
    const int body = ReadU16(frame + 8);
    if (body > kMaxFrame - header - kCrcBytes)
        return false;
    const int total = header + body + kCrcBytes;
    if (total > length || !CheckFrameCrc32(frame, total))
        return false;
    data = frame;
    headerLength = header;
    bodyLength = body;
    msgId = ReadU16(frame + 4);
    week = ReadU16(frame + 14);
    msOfWeek = ReadU32(frame + 16);
    formatWord = ReadU16(frame + 26);
    return true;
}

}  // namespace kinra
