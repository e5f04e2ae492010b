// Every decoder over arbitrary bodies, without the CRC that keeps most
// random input away from them in a frame search. The first byte picks the
// decoder; the message 140 path gets a frame header of its own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "obsio/RawFrame.h"
#include "obsio/fuzz/DecodeBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static constexpr uint16_t kIds[] = {kMsgGpsSubframes,  kMsgDecodedEphemeris, kMsgGalileoEphemeris,
                                        kMsgGlonassEphemeris, kMsgGlonassStrings, kMsgBdsSubframes,
                                        kMsgBaseEpoch,     kMsgRoverEpoch,       kMsgCompressedRange};
    const uint16_t id = kIds[data[0] % std::size(kIds)];
    // An exact-size copy, so that any read past the body is caught.
    const std::vector<uint8_t> body(data + 1, data + size);
    if (id != kMsgCompressedRange) {
        DecodeBodyById(id, body);
        return 0;
    }
    if (body.size() > kRawMaxBodyLength) return 0;
    std::vector<uint8_t> frame(kRawHeaderLength + body.size() + 4);
    std::copy(body.begin(), body.end(), frame.begin() + kRawHeaderLength);
    FinishRawFrame(frame, kMsgCompressedRange, static_cast<int>(body.size()), 2100, data[0] * 1000u, 0);
    if (auto view = CheckRawFrame(frame)) {
        CEpoch epoch;
        DecodeRangeMessage(*view, epoch);
    }
    return 0;
}
