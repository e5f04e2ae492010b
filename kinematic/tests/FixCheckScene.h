// A fixed-ambiguity scene for the fix checks: engine A of a real solver
// context (its settings at their defaults), satellites of one or more
// systems with a line of sight from azimuth and elevation, and carriers and
// codes that a rover at predicted + offset would observe with the given
// integer ambiguities and ionosphere. Ranges are cached at the predicted
// position, as the epoch intake leaves them.
#pragma once

#include "CarrierMath.h"
#include "EngineFixture.h"
#include "SolverHandle.h"
#include "engine/RtkEngine.h"

#include <cstring>
#include <memory>
#include <string>

namespace ktest {

struct SceneSat {
    int index;
    double azDeg;
    double elDeg;
    int n1;
    int n2;
    int n3;
    double ionoM;      // first-frequency delay
};

struct FixCheckScene {
    static constexpr double kT = 200000.0;
    static constexpr int kLogSize = 1 << 20;
    static constexpr int32_t kGps[3] = {1575420000, 1227600000, 1176450000};

    Solver solver = NewSolver();
    kinra::CRtkEngine& engine = Ctx(solver).EngineA();
    int32_t map[kinra::kSatTableSize];
    int nextSlot = 0;
    std::unique_ptr<char[]> log = std::make_unique<char[]>(kLogSize);
    kinra::Vec3 predicted{-3961904.0, 3348993.0, 3698211.0};
    kinra::Vec3 offset{0.12, -0.08, 0.05};   // true rover = predicted + offset

    FixCheckScene()
    {
        for (int32_t& slot : map)
            slot = -1;
        engine.SetSatIndexMap(map);
        engine.LogSink().Open(log.get(), kLogSize);
        engine.SetEpochTime(kT);
        engine.SetPredictedPos(predicted);
        engine.SetBasePos(kinra::Vec3{predicted.x + 800.0, predicted.y - 600.0, predicted.z + 300.0});
        engine.SetBaseDistanceM(1000);
    }

    std::string Log() const { return std::string(log.get()); }
    void ClearLog() { engine.LogSink().Open(log.get(), kLogSize); }

    kinra::RtkSatState& Add(const SceneSat& d, const int32_t f[3] = kGps)
    {
        if (map[d.index] < 0)
            map[d.index] = nextSlot++;
        engine.SetCarriers(d.index, f[0], f[1], f[2]);
        kinra::RtkSatState& s = *engine.GetOrCreateSatState(d.index);
        double los[3];
        EngineFixture::LineOfSight(d.azDeg, d.elDeg, 35.0, 135.0, los);
        const double range = 2.2e7 + 1000.0 * d.index;
        s.timed.time = -1.0;
        s.timed.Set(kT, range, 0.0, los, 1.0);
        const double trueRange = range + los[0] * offset.x + los[1] * offset.y + los[2] * offset.z;
        const int n[3] = {d.n1, d.n2, d.n3};
        for (int k = 0; k < 3; ++k) {
            const double g = static_cast<double>(f[0]) / f[k];
            const double lambda = kinra::kSpeedOfLight / f[k];
            s.carrier[k] = (trueRange - g * g * d.ionoM) / lambda + n[k];
            s.code[k] = trueRange + g * g * d.ionoM;
            s.hasFreq[k] = 1;
            s.obs.lock[k] = s.obs.prevLock[k] = 60;
            s.snr[k] = 45;
            s.codeResDeci[k] = 0;
        }
        s.snrWeight = 1.0;
        s.inUse = 1;
        s.ionoL1 = 0.0;
        s.elevationDeg = static_cast<uint8_t>(d.elDeg);
        s.ambL1 = d.n1;
        s.ambWL = d.n1 - d.n2;
        s.ambEWL = d.n2 - d.n3;
        engine.AddSatToBuilder(&s, kT);
        return s;
    }

    // The first satellite of each system becomes its builder's reference.
    void SetReferences()
    {
        for (int system = 0; system < kinra::kSystemCount; ++system) {
            kinra::CSystemDDBuilder* b = engine.BuilderOfSystem(system);
            if (b->GetSatCount() > 0)
                b->SetRefIndex(b->GetSatAt(0));
        }
    }

    // Eight GPS satellites spread over the sky.
    void AddGpsSky(int count = 8, double ionoM = 0.0)
    {
        static const double az[] = {10, 55, 100, 150, 200, 250, 300, 340, 30, 120, 220, 280, 75, 175, 320};
        static const double el[] = {80, 35, 55, 20, 45, 65, 25, 50, 15, 70, 30, 40, 60, 22, 18};
        for (int i = 0; i < count; ++i)
            Add(SceneSat{i + 1, az[i % 15], el[i % 15], 100 + 7 * i, 80 - 3 * i, 50 + 5 * i, ionoM});
        SetReferences();
    }

    kinra::Vec3 Truth() const
    {
        return kinra::Vec3{predicted.x + offset.x, predicted.y + offset.y, predicted.z + offset.z};
    }
};

}  // namespace ktest
