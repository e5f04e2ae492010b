// The RTCM 3 file reader over arbitrary bytes, written to one scratch file
// per run; the frame CRC is recomputed for every candidate frame first so
// that the decoders behind it see the mutated messages too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Coordinates.h"
#include "obsio/FileRtcm3.h"
#include "rtcmstream/Frames.h"

namespace {

// Gives every well-formed-looking frame a matching CRC.
void SealFrames(std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i + 6 <= bytes.size();) {
        const size_t length = static_cast<size_t>(bytes[i + 1] & 0x03) << 8 | bytes[i + 2];
        if (bytes[i] != 0xD3 || (bytes[i + 1] >> 2) != 0 || i + length + 6 > bytes.size()) {
            ++i;
            continue;
        }
        const uint32_t crc = rtcmstream::Crc24q(bytes.data() + i, length + 3);
        bytes[i + length + 3] = static_cast<uint8_t>(crc >> 16);
        bytes[i + length + 4] = static_cast<uint8_t>(crc >> 8);
        bytes[i + length + 5] = static_cast<uint8_t>(crc);
        i += length + 6;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    SealFrames(bytes);
    const std::string path = "/tmp/vestrel_fuzz_" + std::to_string(getpid()) + ".rtcm3";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    {
        CFileRTCM reader(path);
        int code = 0, day = 0, first = -1, last = -1, count = 0, brand = 0;
        double height = 0, geoid = 0;
        BLH position;
        std::string receiver, antenna, marker;
        reader.ReadHeaderInfo(&code, &day, &first, &last, &count, &height, &geoid, &position, &brand, &receiver,
                              &antenna, &marker, nullptr);
        CEpoch epoch;
        for (bool ok = reader.ReadFirstEpoch(code, &epoch); ok; ok = reader.ReadNextEpoch(&epoch)) {
        }
        std::vector<tag_ServerEphemeris> eph;
        std::vector<tag_TeshGloEphemeris> glo;
        reader.ReadEphemerides(&eph, &glo);
    }
    std::remove(path.c_str());
    return 0;
}
