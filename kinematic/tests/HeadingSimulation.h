// Two GPS antennas on one vehicle under the day's precise orbits: the
// base antenna at the ARLM station, the second one at a known separation
// whose direction turns at a steady rate. Each epoch becomes a step record
// as the heading engine takes it: single-differenced carriers (second
// antenna minus base, cycles, with whole-cycle ambiguities and noise),
// single-differenced codes, the sight lines (satellite towards the base)
// and a code position of the second antenna. Local directions come from
// GeographicLib, the satellites from the SP3 file.
#pragma once

#include "HeadingGeometry.h"

#include "Kinradll.h"
#include "engine/StepFields.h"

#include <GeographicLib/Geocentric.hpp>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace ktest {

struct HeadingRun {
    double lengthM = 1.5;
    double azimuthDeg = 30.0;      // at the first epoch
    double turnDegPerS = 0.2;      // direction change per second
    double elevationDeg = 3.0;
    double carrierNoiseM = 0.002;
    double codeNoiseM = 0.3;
    double codePositionNoiseM = 0.3;
    float codePositionVariance = 0.09f;   // m^2 per axis
    double startOffsetS = 600.0;     // after the first orbit epoch
    int maxSats = 40;                // the first this many satellites in view
    // One cycle slip: at this epoch the satellite's first carrier jumps by
    // slipCycles and its lock counter changes (0: none).
    int slipEpoch = 0;
    int slipSat = 0;
    int slipCycles = 7;
    unsigned seed = 7;
};

class HeadingSimulator {
public:
    // The first epoch lies at the start of the SP3 file; epochs are 1 s apart.
    explicit HeadingSimulator(const HeadingRun& run) : m_run(run), m_random(run.seed)
    {
        GeographicLib::Geocentric::WGS84().Reverse(kArlm[0], kArlm[1], kArlm[2], m_lat, m_lon, m_h);
        double x, y, z;
        GeographicLib::Geocentric::WGS84().Forward(m_lat, m_lon, m_h, x, y, z, m_rotation);
    }

    bool HasOrbits() const { return ArlmOrbits().size() >= 2; }
    double StartTime() const { return ArlmOrbits().front().sow + m_run.startOffsetS; }

    // The true vector (ECEF, m) and its azimuth (degrees) at epoch k.
    double AzimuthAt(int k) const
    {
        double a = m_run.azimuthDeg + m_run.turnDegPerS * k;
        while (a >= 360.0)
            a -= 360.0;
        return a;
    }
    void VectorAt(int k, double out[3]) const
    {
        const double az = AzimuthAt(k) * M_PI / 180.0, el = m_run.elevationDeg * M_PI / 180.0;
        const double enu[3] = {m_run.lengthM * std::cos(el) * std::sin(az), m_run.lengthM * std::cos(el) * std::cos(az),
                               m_run.lengthM * std::sin(el)};
        for (int r = 0; r < 3; ++r)
            out[r] = m_rotation[3 * r] * enu[0] + m_rotation[3 * r + 1] * enu[1] + m_rotation[3 * r + 2] * enu[2];
    }
    // Azimuth (degrees, 0..360) and length of an ECEF vector in the base's frame.
    void Direction(const double v[3], double& azDeg, double& length) const
    {
        double enu[3];
        for (int c = 0; c < 3; ++c)
            enu[c] = m_rotation[c] * v[0] + m_rotation[3 + c] * v[1] + m_rotation[6 + c] * v[2];
        azDeg = std::atan2(enu[0], enu[1]) * 180.0 / M_PI;
        if (azDeg < 0.0)
            azDeg += 360.0;
        length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }

    // Satellite positions at t by linear interpolation of the SP3 epochs.
    std::map<int, Sp3Position> SatsAt(double t) const
    {
        const auto& orbits = ArlmOrbits();
        size_t i = 0;
        while (i + 2 < orbits.size() && orbits[i + 1].sow <= t)
            ++i;
        const Sp3Epoch& a = orbits[i];
        const Sp3Epoch& b = orbits[i + 1];
        const double f = (t - a.sow) / (b.sow - a.sow);
        std::map<int, Sp3Position> out;
        for (const auto& [sat, p] : a.sats) {
            const auto it = b.sats.find(sat);
            if (sat < 1 || sat > 32 || it == b.sats.end())
                continue;
            out[sat] = Sp3Position{p.x + f * (it->second.x - p.x), p.y + f * (it->second.y - p.y),
                                   p.z + f * (it->second.z - p.z), 0.0};
        }
        return out;
    }

    // The step record of epoch k; the second antenna lies at base + vector.
    // plantedSat/plantedCycles add a whole-cycle error to one first carrier.
    void Fill(int k, tag_StepModel& step)
    {
        std::memset(&step, 0, sizeof step);
        const double t = StartTime() + k;
        step.epochTimeS = t;
        step.stepCountA = 10;
        step.stepCountB = 10;
        for (int i = 0; i < 3; ++i)
            step.stepCovariance[i] = m_run.codePositionVariance;
        double v[3];
        VectorAt(k, v);
        for (int i = 0; i < 3; ++i) {
            step.basePosM[i] = kArlm[i];
            step.roverApproxPosM[i] = kArlm[i] + v[i] + m_run.codePositionNoiseM * m_normal(m_random);
        }
        int n = 0;
        for (const auto& [sat, pos] : SatsAt(t)) {
            const double line[3] = {pos.x - kArlm[0], pos.y - kArlm[1], pos.z - kArlm[2]};
            const double r = std::sqrt(line[0] * line[0] + line[1] * line[1] + line[2] * line[2]);
            double up = 0.0;
            for (int c = 0; c < 3; ++c)
                up += m_rotation[3 * c + 2] * line[c] / r;
            const double elevationDeg = std::asin(up) * 180.0 / M_PI;
            if (elevationDeg < 15.0 || n >= m_run.maxSats || n >= 40)
                continue;
            const double rover[3] = {line[0] - v[0], line[1] - v[1], line[2] - v[2]};
            const double sd = std::sqrt(rover[0] * rover[0] + rover[1] * rover[1] + rover[2] * rover[2]) - r;
            auto& amb = m_ambiguity[sat];
            if (amb.first == 0 && amb.second == 0) {
                amb.first = (sat * 37) % 23 - 11 + 40;
                amb.second = (sat * 17) % 19 - 9 + 40;
            }
            if (m_run.slipEpoch > 0 && k == m_run.slipEpoch && sat == m_run.slipSat) {
                amb.first += m_run.slipCycles;
                ++m_lock[sat];
            }
            int extra = 0;
            if (sat == m_plantedSat)
                extra = m_plantedCycles;
            step.satIndex[n] = static_cast<uint8_t>(sat);
            step.elevationDeg[n] = static_cast<uint8_t>(elevationDeg);
            namespace f = kinra::step;
            f::Put<uint8_t>(step, f::kValid + n, 1);
            for (int q = 0; q < 2; ++q) {
                f::Put<uint8_t>(step, f::kStatus1 + f::kByteFreqStride * q + n, 1);
                f::Put<uint8_t>(step, f::kSnr1 + f::kByteFreqStride * q + n, 45);
                f::Put<uint8_t>(step, f::kLock1 + f::kByteFreqStride * q + n, m_lock[sat]);
            }
            f::Put<uint8_t>(step, f::kSignalByteA + n, 10);
            f::Put<uint8_t>(step, f::kSignalByteB + n, 1);
            f::PutDouble(step, f::kRange, n, 0.0);
            f::PutDouble(step, f::kLosX, n, -line[0] / r);
            f::PutDouble(step, f::kLosY, n, -line[1] / r);
            f::PutDouble(step, f::kLosZ, n, -line[2] / r);
            f::PutDouble(step, f::kCode1, n, sd + m_run.codeNoiseM * m_normal(m_random));
            f::PutDouble(step, f::kCode1 + f::kFreqStride, n, sd + m_run.codeNoiseM * m_normal(m_random));
            f::PutDouble(step, f::kCarrier1, n,
                         (sd + m_run.carrierNoiseM * m_normal(m_random)) * kHeadingF1 / kHeadingC + amb.first + extra);
            f::PutDouble(step, f::kCarrier1 + f::kFreqStride, n,
                         (sd + m_run.carrierNoiseM * m_normal(m_random)) * kHeadingF2 / kHeadingC + amb.second);
            ++n;
        }
        step.satCount = n;
    }

    void SetSlipSat(int sat) { m_run.slipSat = sat; }

    void PlantCycles(int sat, int cycles)
    {
        m_plantedSat = sat;
        m_plantedCycles = cycles;
    }

private:
    HeadingRun m_run;
    std::mt19937 m_random;
    std::normal_distribution<double> m_normal{0.0, 1.0};
    double m_lat = 0.0, m_lon = 0.0, m_h = 0.0;
    std::vector<double> m_rotation = std::vector<double>(9);
    std::map<int, std::pair<int, int>> m_ambiguity;
    std::map<int, uint8_t> m_lock;
    int m_plantedSat = 0;
    int m_plantedCycles = 0;
};

// What the step filter hands the engine as the second antenna's position:
// re-anchored on every fixed result and carried forward by the change of
// the last two, as its dead reckoning would; before any fix the step
// record keeps its code position.
struct StepPositionFeed {
    int fixedInRow = 0;
    double last[3] = {};
    double before[3] = {};

    void Apply(tag_StepModel& step) const
    {
        if (fixedInRow < 2)
            return;
        for (int i = 0; i < 3; ++i) {
            step.roverApproxPosM[i] = 2.0 * last[i] - before[i];
            step.stepCovariance[i] = 1e-4f;
        }
    }
    void Take(const tag_RtkResult& result)
    {
        if (result.solutionType != 4) {
            fixedInRow = 0;
            return;
        }
        ++fixedInRow;
        for (int i = 0; i < 3; ++i) {
            before[i] = last[i];
            last[i] = result.positionM[i];
        }
    }
};

}  // namespace ktest
