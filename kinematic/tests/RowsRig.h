// Engine A with a bound filter and a log, for the tests of the system rows:
// satellites of any system current at kRowsT, with a line of sight from
// azimuth and elevation, codes and carriers on two frequencies, each added
// to its system's builder.
#pragma once

#include "EngineFixture.h"
#include "engine/RtkEngine.h"
#include "engine/RtkSatState.h"
#include "engine/SystemDDBuilder.h"

#include <memory>
#include <string>

namespace ktest {

inline constexpr double kRowsT = 100.0;

// The engine with the switches the row tests set.
struct RowsEngine : kinra::CRtkEngine {
    void SetType(int type) { m_solutionType = type; }
    void SetStations(const kinra::Vec3& base, const kinra::Vec3& step)
    {
        m_basePos = base;
        m_stepPosition = step;
    }
    void SetLongBaseline(uint8_t on) { m_longBaseline = on; }
    int Mark(int index) const { return m_holdCounter[index]; }
};

struct RowsRig {
    RowsRig()
    {
        engine->Reset(nullptr, 0, nullptr, scratch.get());
        for (int32_t& slot : map)
            slot = -1;
        engine->SetSatIndexMap(map);
        engine->LogSink().Open(log.get(), kLogSize);
        engine->InitKalman(kRowsT - 1.0, 0, 20, 0);
        engine->SetEpochTime(kRowsT);
    }

    // A satellite whose carriers follow its range on f1 and f2 (Hz) with
    // whole-cycle offsets; without a carrier plan (0) the carriers still
    // hold values.
    kinra::RtkSatState& Sat(int system, int index, double azDeg, double elDeg, int32_t f1, int32_t f2)
    {
        constexpr double kC = 299792458.0;
        if (map[index] < 0)
            map[index] = nextSlot++;
        kinra::RtkSatState& s = *engine->GetOrCreateSatState(index);
        // Ranges apart so that every double difference is non-zero.
        const double rangeM = 2.2e7 + 1000.0 * index;
        s.inUse = 1;
        double los[3];
        EngineFixture::LineOfSight(azDeg, elDeg, 35.0, 135.0, los);
        s.timed.Set(kRowsT, rangeM, 0.0, los, 1.0);
        s.code[0] = rangeM;
        s.code[1] = rangeM + 1.0;
        s.carrier[0] = rangeM * (f1 != 0 ? f1 / kC : 5.0) + 1000.0;
        s.carrier[1] = rangeM * (f2 != 0 ? f2 / kC : 4.0) + 700.0;
        s.hasFreq[0] = s.hasFreq[1] = 1;
        s.snr[0] = s.snr[1] = 45;
        s.snrWeight = 1.0;
        s.elevationDeg = static_cast<uint8_t>(elDeg);
        engine->SetCarriers(index, f1, f2, 0);
        Builder(system).AddSat(index);
        return s;
    }

    kinra::CSystemDDBuilder& Builder(int system) { return *engine->BuilderOfSystem(system); }
    void BeginEpoch(int system) { Builder(system).BeginEpoch(0, 0, engine->GetKalman().GetKinematicCount()); }
    std::string Log() const { return log.get(); }

    static constexpr int kLogSize = 1 << 16;
    std::unique_ptr<double[]> scratch = std::make_unique<double[]>(90 * 90);
    std::unique_ptr<RowsEngine> engine = std::make_unique<RowsEngine>();
    std::unique_ptr<char[]> log = std::make_unique<char[]>(kLogSize);
    int32_t map[kinra::kSatTableSize];
    int nextSlot = 0;
};

}  // namespace ktest
