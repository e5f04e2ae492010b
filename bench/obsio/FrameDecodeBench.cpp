// Frames found, checked and decoded per second on a real receiver log,
// read from memory over and over.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "obsio/EphemerisDecoders.h"
#include "obsio/RangeDecoder.h"
#include "obsio/RawFrame.h"
#include "platform/testing/TestData.h"

namespace {

std::vector<uint8_t> LoadLog() {
    std::ifstream in(vtest::TestDataFile("novatel/oemv_200911218.gps"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_DecodeOemvLog(benchmark::State& state) {
    const std::vector<uint8_t> log = LoadLog();
    if (log.empty()) {
        state.SkipWithError("test data novatel/oemv_200911218.gps not found");
        return;
    }
    int64_t frames = 0;
    CEpoch epoch;
    for (auto _ : state) {
        MemoryByteSource source(log);
        CRawFrameReader reader(source, RawResyncPoint::AfterHeaderLength);
        while (auto frame = reader.Next()) {
            ++frames;
            if (frame->messageId == kMsgCompressedRange) {
                benchmark::DoNotOptimize(DecodeRangeMessage(*frame, epoch));
            } else if (frame->messageId == kMsgGpsSubframes) {
                tag_ServerEphemeris eph{};
                benchmark::DoNotOptimize(DecodeGpsSubframes(frame->Body(), eph));
            } else if (frame->messageId == kMsgGlonassEphemeris) {
                __M723DATA glo{};
                benchmark::DoNotOptimize(DecodeGlonassEphemeris(frame->Body(), glo, nullptr));
            }
        }
    }
    state.SetItemsProcessed(frames);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(log.size()));
}
BENCHMARK(BM_DecodeOemvLog)->Unit(benchmark::kMillisecond);

}  // namespace
