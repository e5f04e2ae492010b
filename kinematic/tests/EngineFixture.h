// A stand-alone engine A for tests: no context, a satellite-to-slot map
// that gives each satellite named by the test its own slot, and states
// with a line of sight from azimuth and elevation.
#pragma once

#include "RtkContext.h"
#include "engine/RtkEngine.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace ktest {

// Seven GPS satellites spread over the sky: index, azimuth and elevation
// (degrees).
struct Sky {
    int index;
    double az;
    double el;
};
inline constexpr Sky kSevenGpsSky[] = {{10, 0.0, 80.0},   {12, 45.0, 30.0},  {14, 120.0, 50.0}, {16, 200.0, 25.0},
                                      {18, 260.0, 60.0}, {20, 310.0, 35.0}, {22, 160.0, 15.0}};

struct EngineFixture {
    std::unique_ptr<kinra::CRtkEngine> engine = std::make_unique<kinra::CRtkEngine>();
    int32_t map[kinra::kSatTableSize];
    int nextSlot = 0;
    std::unique_ptr<char[]> logBuffer = std::make_unique<char[]>(kLogSize);
    static constexpr int kLogSize = 65536;

    EngineFixture()
    {
        engine->Reset(nullptr, 0, nullptr, nullptr);
        for (int32_t& slot : map)
            slot = -1;
        engine->SetSatIndexMap(map);
        engine->LogSink().Open(logBuffer.get(), kLogSize);
    }

    const char* Log() const { return logBuffer.get(); }

    // The satellite's state in a slot of its own, marked in use.
    kinra::RtkSatState& Sat(int index)
    {
        if (map[index] < 0)
            map[index] = nextSlot++;
        kinra::RtkSatState* s = engine->GetOrCreateSatState(index);
        s->inUse = 1;
        return *s;
    }

    // A satellite whose line of sight (satellite to station, ECEF) comes
    // from azimuth and elevation (degrees) at a station at latitude and
    // longitude (degrees).
    kinra::RtkSatState& SatAt(int index, double azDeg, double elDeg, double latDeg = 35.0, double lonDeg = 135.0)
    {
        kinra::RtkSatState& s = Sat(index);
        double los[3];
        LineOfSight(azDeg, elDeg, latDeg, lonDeg, los);
        const double rangeM = 2.2e7;
        s.timed.Set(100.0, rangeM, 0.0, los, 1.0);
        return s;
    }

    static void LineOfSight(double azDeg, double elDeg, double latDeg, double lonDeg, double los[3])
    {
        const double d = 3.14159265358979323846 / 180.0;
        const double az = azDeg * d, el = elDeg * d, b = latDeg * d, l = lonDeg * d;
        const double e = std::cos(el) * std::sin(az), n = std::cos(el) * std::cos(az), u = std::sin(el);
        // ENU to ECEF, then reversed: from the satellite to the station.
        const double x = -std::sin(l) * e - std::sin(b) * std::cos(l) * n + std::cos(b) * std::cos(l) * u;
        const double y = std::cos(l) * e - std::sin(b) * std::sin(l) * n + std::cos(b) * std::sin(l) * u;
        const double z = std::cos(b) * n + std::sin(b) * u;
        los[0] = -x;
        los[1] = -y;
        los[2] = -z;
    }
};

// Engine A on a context of its own, its filter's covariance in a scratch
// block and its log in a buffer; Bind() (after any commands to the
// context) resets the engine with no satellite in a slot yet.
struct ContextEngine {
    static constexpr int kLogSize = 1 << 16;
    std::unique_ptr<kinra::CRtkContext> context = std::make_unique<kinra::CRtkContext>();
    std::unique_ptr<double[]> scratch = std::make_unique<double[]>(90 * 90);
    std::unique_ptr<kinra::CRtkEngine> engine = std::make_unique<kinra::CRtkEngine>();
    std::unique_ptr<char[]> log = std::make_unique<char[]>(kLogSize);
    int32_t map[kinra::kSatTableSize];

    ContextEngine() { context->Reset(0); }

    void Bind()
    {
        engine->Reset(context.get(), 0, nullptr, scratch.get());
        for (int32_t& slot : map)
            slot = -1;
        engine->SetSatIndexMap(map);
        engine->LogSink().Open(log.get(), kLogSize);
    }
};

}  // namespace ktest
