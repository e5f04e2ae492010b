// The RINEX observation, navigation and SP3 readers and the raw receiver
// file reader over arbitrary bytes written to one scratch file per run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <unistd.h>

#include "core/Coordinates.h"
#include "obsio/FileNorvix.h"
#include "obsio/FileRinex.h"
#include "obsio/Orbit.h"

namespace {

std::string ScratchFile(const char* extension) {
    return "/tmp/vestrel_fuzz_" + std::to_string(getpid()) + extension;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

void ReadEverything(CFileGNSS& reader) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* ext : {".21O", ".21N", ".21G", ".rnx"}) {
        const std::string path = ScratchFile(ext);
        Write(path, data, size);
        if (std::unique_ptr<CFileRinex> reader{CreateRinexReader(path)}) ReadEverything(*reader);
        std::remove(path.c_str());
    }
    const std::string sp3 = ScratchFile(".SP3");
    Write(sp3, data, size);
    {
        CRinexLineFile file(sp3);
        auto orbit = std::make_unique<COrbit>();
        ReadSp3File(*orbit, file);
    }
    std::remove(sp3.c_str());
    const std::string raw = ScratchFile(".VRX");
    Write(raw, data, size);
    {
        CFileNorvix reader(raw);
        ReadEverything(reader);
    }
    std::remove(raw.c_str());
    return 0;
}
