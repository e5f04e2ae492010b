#include "intake/RawFrame.h"

namespace kinra {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr int kCrcBytes = 4;
constexpr int kMinHeader = 4;
// The header fields read here end at the format word.
constexpr int kHeaderFieldsEnd = 28;

// Eight tables of the reflected polynomial: table 0 is the byte table,
// table k carries a byte through k further zero bytes, so that eight bytes
// take one step of eight look-ups ("slicing by 8") with the value of eight
// steps of the byte table.
struct CrcTables {
    uint32_t entry[8][256];

    constexpr CrcTables() : entry()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
            entry[0][i] = c;
        }
        for (int k = 1; k < 8; ++k)
            for (uint32_t i = 0; i < 256; ++i)
                entry[k][i] = (entry[k - 1][i] >> 8) ^ entry[0][entry[k - 1][i] & 0xFF];
    }
};

constexpr CrcTables kCrcTables;

uint32_t Little32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t FrameCrc32(const uint8_t* data, int n)
{
    const auto& t = kCrcTables.entry;
    uint32_t crc = 0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint32_t low = crc ^ Little32(data + i);
        const uint32_t high = Little32(data + i + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; i < n; ++i)
        crc = (crc >> 8) ^ t[0][(crc ^ data[i]) & 0xFF];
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
