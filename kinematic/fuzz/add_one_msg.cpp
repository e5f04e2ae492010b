// Fuzzes the message intake through the exported AddOneMsg. Most inputs are
// wrapped into a frame with a valid CRC so that the decoders behind the
// checks are reached; the rest go in as they are to exercise the checks.
#include "Kinradll.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Ids the intake routes, plus one it ignores.
constexpr uint16_t kIds[] = {41, 71, 723, 840, 961, 918, 919, 924, 1570, 1572, 1573, 1574, 1575, 1234};

uint32_t Crc(const uint8_t* p, size_t n)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

std::vector<uint8_t> Wrap(const uint8_t* data, size_t size)
{
    // data[0]: id, data[1]: header length (mostly 28), data[2]: bytes cut
    // from the end of the caller's length, the rest: header fields, body.
    const uint16_t id = kIds[data[0] % (sizeof kIds / sizeof kIds[0])];
    const uint8_t header = (data[1] & 0x80) ? static_cast<uint8_t>(data[1] & 0x3F) : 28;
    std::vector<uint8_t> frame(header < 28 ? 28 : header, 0);
    const size_t fields = size - 3 < frame.size() ? size - 3 : frame.size();
    std::memcpy(frame.data(), data + 3, fields);
    frame.resize(header);
    frame.insert(frame.end(), data + 3 + fields, data + size);
    if (frame.size() < 28)
        frame.resize(28, 0);
    frame[0] = 0xAA;
    frame[1] = 0x44;
    frame[2] = 0x12;
    frame[3] = header;
    std::memcpy(&frame[4], &id, 2);
    const size_t bodyLength = frame.size() - header;
    const uint16_t body = static_cast<uint16_t>(bodyLength);
    std::memcpy(&frame[8], &body, 2);
    const uint32_t crc = Crc(frame.data(), frame.size());
    const uint8_t* c = reinterpret_cast<const uint8_t*>(&crc);
    frame.insert(frame.end(), c, c + 4);
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One solver for the whole run: messages change its state, as a stream
    // of frames would.
    static CKinradll* solver = new CKinradll();
    static char log[4096];
    if (size < 4 || size > 8000)
        return 0;
    std::vector<uint8_t> frame;
    int cut = 0;
    if (data[0] & 0x80) {
        frame.assign(data + 1, data + size);
    } else {
        frame = Wrap(data + 1, size - 1);
        cut = data[3] & 0x0F;
    }
    // An exact-size heap copy: any read past the caller's length is caught.
    const int length = static_cast<int>(frame.size()) - cut;
    std::vector<uint8_t> exact(frame.begin(), frame.begin() + (length > 0 ? length : 0));
    const int logSize = 1 + data[size - 1] % static_cast<int>(sizeof log);
    solver->AddOneMsg(solver->QGetStepHandle(), exact.data(), length, log, logSize);
    return 0;
}
