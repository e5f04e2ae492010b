// The simulated dynamic rover of the Spirent set (GPS part): observation
// epochs, the truth trajectory at whole seconds and the simulator's GPS
// ephemerides, read once per test process.
#pragma once

#include "platform/testing/TestData.h"
#include "NavReader.h"
#include "RtkContext.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ktest {

inline constexpr char kSpirentSet[] = "kinematic/spirent_sim_noatmo_2023/";

struct GpsObs {
    int prn = 0;
    double code[2] = {};
    double phase[2] = {};   // cycles
    double snr[2] = {};
};

struct ObsEpoch {
    double tow = 0.0;
    std::vector<GpsObs> sats;
};

inline double Field(const std::string& line, size_t index)
{
    const size_t at = 3 + 16 * index;
    if (line.size() <= at)
        return 0.0;
    const std::string text = line.substr(at, 14);
    return text.find_first_not_of(' ') == std::string::npos ? 0.0 : std::stod(text);
}

// GPS C1C/L1C/S1C and C2X/L2X/S2X of a RINEX 3 observation file.
inline std::vector<ObsEpoch> ReadGpsObs(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::map<std::string, size_t> column;
    while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
        if (line.rfind("G ", 0) == 0 && line.find("SYS / # / OBS TYPES") != std::string::npos) {
            std::istringstream types(line.substr(7, 53));
            std::string t;
            for (size_t i = 0; types >> t; ++i)
                column[t] = i;
        }
    }
    std::vector<ObsEpoch> epochs;
    while (std::getline(in, line)) {
        if (line.rfind("> ", 0) == 0) {
            ObsEpoch e;
            std::istringstream head(line.substr(2));
            int y, mo, d, h, mi;
            double s;
            head >> y >> mo >> d >> h >> mi >> s;
            e.tow = (d - 8) * 86400.0 + h * 3600.0 + mi * 60.0 + s;   // the week starts on 2023-01-08
            epochs.push_back(e);
        } else if (line.rfind("G", 0) == 0 && !epochs.empty()) {
            GpsObs o;
            o.prn = std::stoi(line.substr(1, 2));
            o.code[0] = Field(line, column.at("C1C"));
            o.phase[0] = Field(line, column.at("L1C"));
            o.snr[0] = Field(line, column.at("S1C"));
            o.code[1] = Field(line, column.at("C2X"));
            o.phase[1] = Field(line, column.at("L2X"));
            o.snr[1] = Field(line, column.at("S2X"));
            epochs.back().sats.push_back(o);
        }
    }
    return epochs;
}

// Truth positions at whole seconds of week.
inline std::map<int, kinra::Vec3> ReadTruth(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::map<int, kinra::Vec3> truth;
    while (std::getline(in, line)) {
        std::vector<double> v;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ','))
            v.push_back(std::stod(cell));
        if (v.size() < 7 || std::fabs(v[3] - std::round(v[3])) > 1e-6)
            continue;
        truth[static_cast<int>(std::lround(v[3]))] = kinra::Vec3{v[4], v[5], v[6]};
    }
    return truth;
}

// Lays a troposphere over a station's epochs, which were simulated without
// one: 2.3 m at the zenith, mapped by the elevation at which the station
// sees each satellite, delaying codes and carriers alike. The engine models
// the troposphere at both stations; on the atmosphere-free simulation that
// model alone would put up to centimetres between the stations at low
// satellites.
inline void AddTroposphere(std::vector<ObsEpoch>& epochs, const kinra::Vec3& station,
                           const std::vector<kinra::BroadcastEphemeris>& nav)
{
    constexpr double kLight = 299792458.0;
    constexpr double kFreq[2] = {1575.42e6, 1227.60e6};
    kinra::Blh g;
    g.FromXyz(station.x, station.y, station.z);
    const double ux = std::cos(g.latRad) * std::cos(g.lonRad), uy = std::cos(g.latRad) * std::sin(g.lonRad),
                 uz = std::sin(g.latRad);
    for (ObsEpoch& e : epochs) {
        for (GpsObs& o : e.sats) {
            const kinra::BroadcastEphemeris* nearest = nullptr;
            for (const kinra::BroadcastEphemeris& b : nav)
                if (b.satIndex == o.prn && (nearest == nullptr || std::fabs(b.toe - e.tow) < std::fabs(nearest->toe - e.tow)))
                    nearest = &b;
            if (nearest == nullptr)
                continue;
            // The orbit's eccentricity factor is prepared when a record
            // enters the library's orbit table; this copy prepares its own.
            kinra::BroadcastEphemeris orbit = *nearest;
            orbit.eccentricityFactor = std::sqrt((1.0 + orbit.eccentricity) / (1.0 - orbit.eccentricity));
            double n = 0.0, root = 0.0;
            const kinra::Vec3 sat = orbit.PositionAt(e.tow, kinra::RtkSettings::GetMuRoot(orbit.satIndex), n, root);
            const kinra::Vec3 d = sat.Minus(station);
            const double up = (d.x * ux + d.y * uy + d.z * uz) / d.Norm();
            const double tropo = 2.3 * 1.001 / std::sqrt(0.002001 + up * up);
            for (int k = 0; k < 2; ++k) {
                if (o.code[k] != 0.0)
                    o.code[k] += tropo;
                if (o.phase[k] != 0.0)
                    o.phase[k] += tropo * kFreq[k] / kLight;
            }
        }
    }
}

struct SimData {
    std::vector<ObsEpoch> epochs;
    std::map<int, kinra::Vec3> truth;
    std::vector<kinra::BroadcastEphemeris> nav;
};

// The static base and the rover standing 2 km east of it, each with the
// troposphere it sees.
inline void ReadStaticPair(const SimData& sim, std::vector<ObsEpoch>& base, std::vector<ObsEpoch>& rover)
{
    const std::string set(kSpirentSet);
    base = ReadGpsObs(vtest::TestDataFile(set + "Base-static_MO_Spirent.obs"));
    rover = ReadGpsObs(vtest::TestDataFile(set + "Rover-static-2km-east_MO_Spirent.obs"));
    AddTroposphere(base, kinra::Vec3{4157177.06580187, 671230.476590636, 4774767.03105544}, sim.nav);
    AddTroposphere(rover, kinra::Vec3{4156857.1195929, 673209.028774142, 4774767.03105544}, sim.nav);
}

// The dynamic rover of the simulation, read once.
inline const SimData* Simulation()
{
    static const SimData* data = [] {
        const auto obsPath = vtest::TestDataFile(std::string(kSpirentSet) + "Rover-dynamic_MO_Spirent.obs");
        const auto navPath = vtest::TestDataFile(std::string(kSpirentSet) + "RINEX_GN_Spirent.23N");
        const auto truthPath = vtest::TestDataFile(std::string(kSpirentSet) + "Rover-dynamic_PVA_Spirent.csv");
        if (!std::filesystem::exists(obsPath) || !std::filesystem::exists(navPath) ||
            !std::filesystem::exists(truthPath))
            return static_cast<SimData*>(nullptr);
        auto* d = new SimData;
        d->epochs = ReadGpsObs(obsPath);
        d->truth = ReadTruth(truthPath);
        d->nav = ReadNav(navPath, 18).broadcast;
        return d;
    }();
    return data;
}

// Hands the simulator's GPS ephemerides to a solver.
inline void LoadEphemerides(kinra::CRtkContext& ctx, const SimData& sim)
{
    for (const kinra::BroadcastEphemeris& e : sim.nav)
        ctx.AddEphemeris(reinterpret_cast<const uint8_t*>(&e));
}

}  // namespace ktest
