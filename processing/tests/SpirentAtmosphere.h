// An atmosphere laid over the simulated Spirent pair, which was simulated
// without one: each station's file gets the ionosphere and troposphere of
// its own line of sight to each satellite, so what differs between the
// stations 2 km apart is what a real pair would see. The files are thinned
// to a longer sampling interval on the way, written into a test's own
// folder.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "processing/tests/SpirentGaps.h"

namespace ptest {

// The base's place (the simulation's input).
inline const XYZ kSpirentBase(4157177.06580187, 671230.476590636, 4774767.03105544);

// One broadcast Kepler record of a RINEX 3 navigation file (GPS or Galileo).
struct KeplerRecord {
    double toe = 0.0, sqrtA = 0.0, e = 0.0, i0 = 0.0, omega0 = 0.0, omega = 0.0, m0 = 0.0;
    double deltaN = 0.0, omegaDot = 0.0, iDot = 0.0, cuc = 0.0, cus = 0.0, crc = 0.0, crs = 0.0, cic = 0.0,
           cis = 0.0;

    // Earth-fixed satellite position at a second of week (m).
    XYZ At(double t) const {
        constexpr double kMu = 3.986005e14, kEarthRate = 7.2921151467e-5;
        const double a = sqrtA * sqrtA, tk = t - toe;
        const double m = m0 + (std::sqrt(kMu / (a * a * a)) + deltaN) * tk;
        double ea = m;
        for (int k = 0; k < 20; ++k) ea = m + e * std::sin(ea);
        const double nu = std::atan2(std::sqrt(1.0 - e * e) * std::sin(ea), std::cos(ea) - e);
        const double phi = nu + omega, s2 = std::sin(2.0 * phi), c2 = std::cos(2.0 * phi);
        const double u = phi + cus * s2 + cuc * c2;
        const double r = a * (1.0 - e * std::cos(ea)) + crs * s2 + crc * c2;
        const double inc = i0 + iDot * tk + cis * s2 + cic * c2;
        const double node = omega0 + (omegaDot - kEarthRate) * tk - kEarthRate * toe;
        const double x = r * std::cos(u), y = r * std::sin(u);
        return XYZ(x * std::cos(node) - y * std::cos(inc) * std::sin(node),
                   x * std::sin(node) + y * std::cos(inc) * std::cos(node), y * std::sin(inc));
    }
};

// The Kepler records of the set's two navigation files by satellite ("G05").
inline std::map<std::string, std::vector<KeplerRecord>> ReadSpirentOrbits() {
    std::map<std::string, std::vector<KeplerRecord>> orbits;
    for (const char* name : {"RINEX_GN_Spirent.23N", "RINEX_EN_Spirent.23L"}) {
        std::ifstream in(SpirentDir() / name);
        std::string line;
        while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {}
        while (std::getline(in, line)) {
            if (line.size() < 3 || (line[0] != 'G' && line[0] != 'E')) continue;
            const std::string sat = line.substr(0, 3);
            double v[28] = {};
            for (int row = 0; row < 7; ++row) {
                std::string more;
                if (!std::getline(in, more)) break;
                for (int k = 0; k < 4; ++k) {
                    std::string field = more.size() > 4u + 19u * k ? more.substr(4 + 19 * k, 19) : "";
                    for (char& c : field)
                        if (c == 'D') c = 'E';
                    v[row * 4 + k] = field.find_first_not_of(' ') == std::string::npos ? 0.0 : std::stod(field);
                }
            }
            KeplerRecord r;
            r.crs = v[1], r.deltaN = v[2], r.m0 = v[3], r.cuc = v[4], r.e = v[5], r.cus = v[6], r.sqrtA = v[7];
            r.toe = v[8], r.cic = v[9], r.omega0 = v[10], r.cis = v[11], r.i0 = v[12], r.crc = v[13];
            r.omega = v[14], r.omegaDot = v[15], r.iDot = v[16];
            orbits[sat].push_back(r);
        }
    }
    return orbits;
}

// The atmosphere of one line of sight, in metres on the first carrier
// (1575.42 MHz) for the ionosphere.
struct SightAtmosphere {
    double ionoL1 = 0.0;
    double tropo = 0.0;
};

// A thin-shell ionosphere of 10 TECU 350 km up, the same over both
// stations, and a 2.3 m zenith troposphere, each mapped by the elevation at
// which the station sees the satellite: 2 km apart the stations see a low
// satellite at elevations 0.02 degrees apart, which puts up to 2 cm of
// troposphere between them.
inline SightAtmosphere AtmosphereOf(const XYZ& station, const XYZ& satellite) {
    constexpr double kEarthRadius = 6371000.0, kShell = 350000.0, kVtec = 10.0;
    const BLH g(station);
    const double ux = std::cos(g.B) * std::cos(g.L), uy = std::cos(g.B) * std::sin(g.L), uz = std::sin(g.B);
    const double dx = satellite.X - station.X, dy = satellite.Y - station.Y, dz = satellite.Z - station.Z;
    const double up = (dx * ux + dy * uy + dz * uz) / std::sqrt(dx * dx + dy * dy + dz * dz);
    SightAtmosphere a;
    a.tropo = 2.3 * 1.001 / std::sqrt(0.002001 + up * up);
    const double zenithAtShell = std::asin(kEarthRadius / (kEarthRadius + kShell) * std::sqrt(1.0 - up * up));
    a.ionoL1 = 40.3e16 * kVtec / std::cos(zenithAtShell) / (1575.42e6 * 1575.42e6);
    return a;
}

// Carrier frequencies (Hz) of the code/carrier groups of the set's files:
// GPS C1C/L1C, C2X/L2X, C5I/L5I; Galileo 1B, 1C, 5I, 5Q, 7I, 7Q, 8I, 8Q.
inline std::vector<double> GroupFrequencies(char system) {
    if (system == 'G') return {1575.42e6, 1227.60e6, 1176.45e6};
    return {1575.42e6, 1575.42e6, 1176.45e6, 1176.45e6, 1207.14e6, 1207.14e6, 1191.795e6, 1191.795e6};
}

// Writes one observation file of the set at station, with the atmosphere
// added (codes delayed by ionosphere and troposphere, carriers advanced by
// the ionosphere and delayed by the troposphere) and only the epochs on
// whole multiples of intervalS kept; the new file's path.
inline std::filesystem::path WriteWithAtmosphere(const std::filesystem::path& folder, const std::string& fileName,
                                                 const XYZ& station, int intervalS) {
    const auto orbits = ReadSpirentOrbits();
    constexpr double kLight = 299792458.0;
    const Rewrite addAtmosphere = [&](RinexEpoch& e) {
        if (e.second % intervalS != 0) return false;
        // 2023-01-08 is a Sunday: the second of week is the second of day.
        const double t = 36000.0 + e.second;
        for (ObsLine& s : e.sats) {
            const auto it = orbits.find(s.Sat());
            if (it == orbits.end()) continue;
            const KeplerRecord* nearest = &it->second.front();
            for (const KeplerRecord& r : it->second)
                if (std::fabs(r.toe - t) < std::fabs(nearest->toe - t)) nearest = &r;
            const SightAtmosphere a = AtmosphereOf(station, nearest->At(t));
            const std::vector<double> freqs = GroupFrequencies(s.Sat()[0]);
            for (size_t group = 0; group < freqs.size(); ++group) {
                const double f = freqs[group];
                const double iono = a.ionoL1 * (1575.42e6 / f) * (1575.42e6 / f);
                s.AddToField(4 * group, iono + a.tropo);
                s.AddToField(4 * group + 1, (a.tropo - iono) * f / kLight);
            }
        }
        return true;
    };
    const HeaderRewrite interval = [intervalS](std::string& line) {
        if (line.find("INTERVAL") == std::string::npos) return;
        char field[16];
        std::snprintf(field, sizeof field, "%10.3f", static_cast<double>(intervalS));
        line.replace(0, 10, field);
    };
    return WriteSpirentFile(folder, fileName, addAtmosphere, interval);
}

}  // namespace ptest
