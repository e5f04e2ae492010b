// Frame search over arbitrary bytes, each good frame handed to its decoder.
#include <cstddef>
#include <cstdint>

#include "obsio/RawFrame.h"
#include "obsio/fuzz/DecodeBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (auto resync : {RawResyncPoint::AfterHeaderLength, RawResyncPoint::AfterHeader}) {
        MemoryByteSource source(bytes);
        CRawFrameReader reader(source, resync);
        CEpoch epoch;
        while (auto frame = reader.Next()) {
            if (frame->messageId == kMsgCompressedRange)
                DecodeRangeMessage(*frame, epoch);
            else
                DecodeBodyById(frame->messageId, frame->Body());
        }
    }
    if (auto frame = CheckRawFrame(bytes)) DecodeBodyById(frame->messageId, frame->Body());
    return 0;
}
