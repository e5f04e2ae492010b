// The static solve road straight over the solver library, for tests that
// need a vector solved from real observations (the model's and the
// reports').
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "Basaltdll.h"
#include "LineTestSupport.h"
#include "model/MyLine.h"
#include "model/StaticSolveRoad.h"
#include "model/Vector.h"
#include "support/NavReader.h"

namespace mtest {

// The processing layer's road with the settings the solver's own
// end-to-end test uses, reading the GEONET pair's navigation file.
class LibraryRoad : public StaticSolveRoad {
public:
    void FillSolveInfo(tagSOLVEINFO& info) override {
        info.systemMask = 0x80808080u;
        info.maxEpochs = 400;
        info.minEpochs = 5;
        info.leapSeconds = 18;
        info.bdsTimeOffsetS = 14.0;
        info.elevationCutoffRad = 15.0 * 0.017453292519943295;
        info.sampleIntervalMs = 30000;
    }
    ProcessingTimeWindow GetTimeWindow() override { return {}; }
    bool Open(tagSOLVEINFO& info) override {
        if (!dll.CreateBaseline(this, &info, &TakeReport)) return false;
        dll.SolveBaseline(1, nullptr);
        for (const auto& e : vtest::ReadNav(mtest::GeonetDir() / "30400920.05n", 13).broadcast) dll.AddEphemeris(&e);
        return true;
    }
    void CreateSatArray(int n, const uint16_t* ids) override {
        satellites = n;
        dll.CreateSatArray(static_cast<uint16_t>(n), ids);
    }
    void Run(CMyLine& line, tagSOLVEINFO& info, int mode) override {
        auto a = std::make_unique<tag_StaticEpoch>();
        auto b = std::make_unique<tag_StaticEpoch>();
        for (bool ok = line.FirstCommonEpoch(info.sampleIntervalMs, *a, *b); ok; ok = line.NextCommonEpoch(*a, *b)) {
            dll.AddEpoch(11, a.get(), b.get());
            ++pairs;
        }
        solved = dll.SolveBaseline(static_cast<uint16_t>(mode), nullptr);
    }
    void RemoveBaseline() override { removed = dll.RemoveBaseline(); }
    bool GetResidual(int i, tag_ServerResidual& r) override { return dll.GetResidual(i, &r) == 1; }
    bool GetResult(int i, tag_ServerResult& r) override { return dll.GetResult(i, &r) == 1; }
    bool GetPositionError(int i, tag_ServerPosition& r) override { return dll.GetPositionError(i, &r) == 1; }
    int GetSatelliteUsedAbstract(int sat) override { return dll.GetSatelliteUsedAbstract(sat); }
    void GetSatelliteUsedMsg(int sat, uint16_t* codes, uint32_t* times) override {
        dll.GetSatelliteUsedMsg(sat, codes, times);
    }

    CBasaltdll dll;
    int satellites = 0;
    int pairs = 0;
    int solved = -1;
    int removed = 0;
    // The solver's report record as its last progress message gave it; the
    // processing layer keeps it in the vector the same way.
    std::unique_ptr<tag_BaselineReport> lastReport = std::make_unique<tag_BaselineReport>();

private:
    // Kind 3 is a progress message with the report's address, valid during
    // the call only.
    static int TakeReport(void* owner, int kind, uintptr_t, uintptr_t report) {
        if (kind == 3 && report != 0)
            *static_cast<LibraryRoad*>(owner)->lastReport = *reinterpret_cast<const tag_BaselineReport*>(report);
        return 0;
    }
};

// 3040 at its published position; RTKLIB's fixed solution of 0759
// (rnx2rtkp -p 3 -f 2 -m 15 -sys G, the solver tests' oracle).
inline const XYZ kGeonetBase(-3978241.958, 3382840.234, 3649900.853);
inline const XYZ kGeonetPeer(-3976219.1880, 3382371.6059, 3652511.1427);

// The GEONET pair attached to v with 3040 at its published position and
// solved over the road; false when the pair does not attach.
inline bool SolveGeonetPair(GeonetPair& files, CVector& v, LibraryRoad& road, tagSOLVEINFO& info) {
    files.base->xyz = kGeonetBase;
    files.base->frequencyClass = files.rover->frequencyClass = 1;
    if (!v.Attach(files.base.get(), files.rover.get(), 10, 100, nullptr)) return false;
    std::memset(&info, 0, sizeof info);
    v.Solve(&road, nullptr, &info);
    return true;
}

}  // namespace mtest
