// A heading engine of its own over the satellites of a HeadingGeometry:
// carriers, sight lines and the known separation as the engine's intake
// would leave them.
#pragma once

#include "HeadingGeometry.h"
#include "RtkContext.h"
#include "SolverHandle.h"
#include "engine/heading/HeadingEngine.h"

#include <GeographicLib/Geocentric.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ktest {

inline constexpr double kEpochT = 86400.0;   // epoch time the satellite states are stamped with

class TestHeading : public kinra::CHeadingEngine {
public:
    // Writes the inherited epoch time directly, so the engine can be placed at kEpochT without
    // running an epoch.
    void SetEpochTime(double t) { m_epochTime = t; }
};

// The solver is declared before the engine, so the context whose address the engine is given is
// destroyed after it.
struct Bench {
    Solver solver = NewSolver();
    std::unique_ptr<TestHeading> engine = std::make_unique<TestHeading>();
    std::vector<double> scratch = std::vector<double>(kinra::CRtkContext::kScratchDoubles);
    int32_t slotMap[kinra::kSatTableSize] = {};
    std::string log = std::string(65536, '\0');
    std::vector<uint8_t> sats;
    double latitude = 0.0, longitude = 0.0;

    Bench(const HeadingGeometry& geo, double lengthM)
    {
        TestHeading& e = *engine;
        e.ResetHeading(&Ctx(solver), scratch.data());
        // GPS 1..32 take slots 0..31 and all other indices get -1: 32 maps to 31, while 0 and 33
        // have no slot.
        for (int s = 0; s < kinra::kSatTableSize; ++s)
            slotMap[s] = (s >= 1 && s <= 32) ? s - 1 : -1;
        e.SetSatIndexMap(slotMap);
        // Rounds to the nearest whole millimetre, so 1.5 m becomes 1500.
        e.SetKnownLengthMm(static_cast<int>(std::lround(lengthM * 1000.0)));
        e.SetEpochTime(kEpochT);
        e.LogSink().Open(log.data(), static_cast<int>(log.size()));
        for (const HeadingSat& h : geo.Sats()) {
            e.SetCarriers(h.sat, static_cast<int32_t>(kHeadingF1), static_cast<int32_t>(kHeadingF2), 0);
            kinra::RtkSatState* st = e.GetOrCreateSatState(h.sat);
            // Carriers are in cycles: range over wavelength plus the injected integer.
            st->carrier[0] = h.sdL1;
            st->carrier[1] = h.sdL2;
            st->obsFlags[0] = st->obsFlags[1] = 1;
            // The cast drops the fraction, so 45.7 degrees is stored as 45.
            st->elevationDeg = static_cast<uint8_t>(h.elevationDeg);
            st->snrWeight = 1.0;
            st->timed.Set(kEpochT, 0.0, 0.0, h.partial, 0.0);
            // Keeps the order of geo.Sats(), which the singles test relies on when it pairs
            // results by index.
            sats.push_back(static_cast<uint8_t>(h.sat));
        }
        double h = 0.0;
        // Reverse returns degrees, converted below to the radians kept in the members; the height
        // is discarded.
        GeographicLib::Geocentric::WGS84().Reverse(kArlm[0], kArlm[1], kArlm[2], latitude, longitude, h);
        latitude *= M_PI / 180.0;
        longitude *= M_PI / 180.0;
    }
    // Ends at the first zero byte, whereas the string itself keeps its full 65536 bytes.
    const char* Text() const { return log.c_str(); }
};

}  // namespace ktest
