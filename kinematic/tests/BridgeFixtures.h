// Small fixtures of the bridge tests: an in-memory satellite source that
// stands in for engine A's satellite states, and step records.
#pragma once

#include "Kinradll.h"
#include "ambiguity/BridgeSolver.h"

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace ktest {

// Serves satellite readings and double-difference pairs from two public containers that a test
// fills and edits directly, and builds the step record that goes with them. The containers are
// independent: a satellite added to the readings forms no pair until the test also lists it with
// its reference. Clearing an L1 fix changes the stored reading, so later reads return the cleared
// flag and a test can check it.
class FakeSatSource : public kinra::IBridgeSatSource {
public:
    // The time is ignored: a test moves to another epoch by overwriting the entries. For an
    // unknown satellite the output stays untouched.
    bool ReadSat(int sat, double /*t*/, kinra::BridgeSatReading& out) const override
    {
        const auto it = sats.find(sat);
        if (it == sats.end())
            return false;
        out = it->second;
        return true;
    }

    int CountDDSats() const override { return static_cast<int>(dd.size()); }
    bool DDSatAt(int i, int& sat, int& reference) const override
    {
        if (i < 0 || i >= CountDDSats())
            return false;
        sat = dd[i].first;
        reference = dd[i].second;
        return true;
    }
    // An unknown satellite gets a default entry here, so reading it succeeds from then on.
    void ClearL1Fixed(int sat) override { sats[sat].fixed[kinra::kKindL1] = 0; }

    // A tracked dual-frequency satellite with its L1 and wide lane fixed.
    kinra::BridgeSatReading& Add(int sat, double carrier1 = 1.0e7, double code1 = 2.1e7)
    {
        kinra::BridgeSatReading r;
        r.valid[0] = r.valid[1] = 1;
        r.carrier[0] = carrier1;
        r.carrier[1] = carrier1 * 0.78;
        r.code[0] = code1;
        r.code[1] = code1 + 2.0;
        r.signal[0] = r.signal[1] = 40;
        r.fixed[kinra::kKindL1] = r.fixed[kinra::kKindWl] = 1;
        r.weight = 1.0;
        r.status[0] = 3;
        r.status[1] = 2;
        r.stateWords[0] = 45;
        // Both ranges equal the first code, so code minus range is 0 m on the first frequency and
        // 2 m on the second.
        r.range = code1;
        r.modelRange = code1;
        r.lineOfSight[2] = 1.0;
        // Replaces any earlier reading of this satellite; the returned reference is to the stored
        // entry, so a test can adjust it in place.
        return sats[sat] = r;
    }

    std::map<int, kinra::BridgeSatReading> sats;
    std::vector<std::pair<int, int>> dd;  // (satellite, its reference)
};

inline tag_StepModel MakeStep(double t, double x, double y, double z)
{
    tag_StepModel s;
    // Must come before the assignments, so that every field not set below is zero.
    std::memset(&s, 0, sizeof s);
    s.epochTimeS = t;
    s.roverApproxPosM[0] = x;
    s.roverApproxPosM[1] = y;
    s.roverApproxPosM[2] = z;
    s.stepMode = 4;
    s.floatSigmaM = 0.1f;
    s.stepSigmaM = 0.01;
    s.stepCountA = 7;
    s.stepCountB = 1;
    return s;
}

}  // namespace ktest
