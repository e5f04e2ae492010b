// Two antennas of known separation under real GPS orbits: the precise
// orbits of one epoch seen from the ARLM station, a vector of chosen
// length, azimuth and elevation, and the single-differenced carriers
// (second antenna minus base, cycles) with whole-cycle ambiguities.
// Local directions come from GeographicLib, not from the solver.
#pragma once

#include "support/Sp3Reader.h"

#include "platform/testing/TestData.h"

#include <GeographicLib/Geocentric.hpp>

#include <cmath>
#include <filesystem>
#include <vector>

namespace ktest {

inline constexpr double kHeadingF1 = 1575.42e6;
inline constexpr double kHeadingF2 = 1227.60e6;
inline constexpr double kHeadingC = 299792458.0;
// The ARLM station (m), seen under the precise orbits of 2015-07-19.
inline constexpr double kArlm[3] = {-740289.9180, -5457071.7340, 3207245.5420};

// The day's precise orbits, read once; empty without the data file.
inline const std::vector<Sp3Epoch>& ArlmOrbits()
{
    static const std::vector<Sp3Epoch> orbits = [] {
        const auto path = vtest::TestDataFile("sp3/arlm_2015_200/test_input_sp3_nav_2015_200.sp3");
        return std::filesystem::exists(path) ? ReadSp3(path) : std::vector<Sp3Epoch>{};
    }();
    return orbits;
}

struct HeadingSat {
    int sat = 0;
    double partial[3] = {};   // unit line of sight, satellite towards the base
    double elevationDeg = 0.0;
    double sdL1 = 0.0;        // cycles
    double sdL2 = 0.0;
    int n1 = 0;               // the ambiguities put into the carriers
    int n2 = 0;
};

// A pair's sight-line difference in the base's local frame.
struct HeadingPair {
    int sat = 0;
    double scale = 0.0;
    double azimuth = 0.0;     // rad, 0..2 pi
    double elevation = 0.0;   // rad
    double ddL1 = 0.0;
    double ddWide = 0.0;
    double ddRange = 0.0;     // true double-difference range (m)
    int ddN1 = 0;
};

class HeadingGeometry {
public:
    // base: ECEF (m); the vector is lengthM long at azimuth azDeg and
    // elevation elDeg (local frame of the base).
    HeadingGeometry(const Sp3Epoch& epoch, const double base[3], double lengthM, double azDeg, double elDeg)
    {
        double x, y, z;
        GeographicLib::Geocentric::WGS84().Forward(Lat(base), Lon(base), 0.0, x, y, z, m_rotation);
        const double az = azDeg * M_PI / 180.0, el = elDeg * M_PI / 180.0;
        const double enu[3] = {lengthM * std::cos(el) * std::sin(az), lengthM * std::cos(el) * std::cos(az),
                               lengthM * std::sin(el)};
        Rotate(enu, true, m_vector);
        for (const auto& [sat, pos] : epoch.sats) {
            if (sat < 1 || sat > 32)
                continue;
            const double line[3] = {pos.x - base[0], pos.y - base[1], pos.z - base[2]};
            const double r = std::sqrt(line[0] * line[0] + line[1] * line[1] + line[2] * line[2]);
            double local[3];
            const double up[3] = {line[0] / r, line[1] / r, line[2] / r};
            Rotate(up, false, local);
            const double elevationDeg = std::asin(local[2]) * 180.0 / M_PI;
            if (elevationDeg < 15.0)
                continue;
            HeadingSat s;
            s.sat = sat;
            s.elevationDeg = elevationDeg;
            // The second antenna's range exactly, not its linearisation.
            const double rover[3] = {pos.x - base[0] - m_vector[0], pos.y - base[1] - m_vector[1],
                                     pos.z - base[2] - m_vector[2]};
            const double sd = std::sqrt(rover[0] * rover[0] + rover[1] * rover[1] + rover[2] * rover[2]) - r;
            for (int k = 0; k < 3; ++k)
                s.partial[k] = -line[k] / r;
            s.n1 = (sat * 37) % 23 - 11;
            s.n2 = (sat * 17) % 19 - 9;
            s.sdL1 = sd * kHeadingF1 / kHeadingC + s.n1;
            s.sdL2 = sd * kHeadingF2 / kHeadingC + s.n2;
            m_sats.push_back(s);
        }
    }

    const std::vector<HeadingSat>& Sats() const { return m_sats; }
    std::vector<HeadingSat>& Sats() { return m_sats; }
    const double* Vector() const { return m_vector; }

    // Pairs of every satellite with the highest one, as the engine forms
    // them (sight-line differences towards the satellites); chords above
    // 1.5 are left out.
    std::vector<HeadingPair> Pairs() const
    {
        size_t ref = 0;
        for (size_t i = 1; i < m_sats.size(); ++i)
            if (m_sats[i].elevationDeg > m_sats[ref].elevationDeg)
                ref = i;
        std::vector<HeadingPair> out;
        const HeadingSat& r = m_sats[ref];
        for (size_t i = 0; i < m_sats.size(); ++i) {
            if (i == ref)
                continue;
            const HeadingSat& s = m_sats[i];
            const double d[3] = {r.partial[0] - s.partial[0], r.partial[1] - s.partial[1],
                                 r.partial[2] - s.partial[2]};
            double local[3];
            Rotate(d, false, local);
            HeadingPair p;
            p.sat = s.sat;
            p.scale = std::sqrt(local[0] * local[0] + local[1] * local[1] + local[2] * local[2]);
            if (p.scale > 1.5)
                continue;
            p.azimuth = std::atan2(local[0], local[1]);
            if (p.azimuth < 0.0)
                p.azimuth += 2.0 * M_PI;
            p.elevation = std::asin(local[2] / p.scale);
            p.ddL1 = s.sdL1 - r.sdL1;
            p.ddWide = (s.sdL1 - s.sdL2) - (r.sdL1 - r.sdL2);
            p.ddN1 = s.n1 - r.n1;
            p.ddRange = (p.ddL1 - p.ddN1) * kHeadingC / kHeadingF1;
            out.push_back(p);
        }
        return out;
    }

private:
    static double Lat(const double b[3])
    {
        double lat, lon, h;
        GeographicLib::Geocentric::WGS84().Reverse(b[0], b[1], b[2], lat, lon, h);
        return lat;
    }
    static double Lon(const double b[3])
    {
        double lat, lon, h;
        GeographicLib::Geocentric::WGS84().Reverse(b[0], b[1], b[2], lat, lon, h);
        return lon;
    }
    // Local east-north-up <-> earth-centred directions through the
    // rotation at the base (M takes east-north-up into earth-centred axes).
    void Rotate(const double in[3], bool toEcef, double out[3]) const
    {
        for (int r = 0; r < 3; ++r) {
            out[r] = 0.0;
            for (int c = 0; c < 3; ++c)
                out[r] += (toEcef ? m_rotation[3 * r + c] : m_rotation[3 * c + r]) * in[c];
        }
    }

    std::vector<double> m_rotation = std::vector<double>(9);
    double m_vector[3] = {};
    std::vector<HeadingSat> m_sats;
};

}  // namespace ktest
