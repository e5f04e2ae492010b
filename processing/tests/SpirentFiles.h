// The simulated Spirent kinematic set of the test data: a static base and
// a rover driving a rose figure around it, ten minutes at 1 Hz, GPS and
// Galileo without atmosphere, and the rover's 10 Hz truth trajectory.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Coordinates.h"
#include "model/Baseline.h"
#include "model/Record.h"
#include "obsio/FileGNSS.h"
#include "obsio/ObsFile.h"
#include "platform/testing/TestData.h"

namespace ptest {

inline std::filesystem::path SpirentDir() { return vtest::TestDataFile("kinematic/spirent_sim_noatmo_2023"); }

// Opens and scans one observation file with both navigation files of the
// set; false when it cannot be read.
inline bool OpenSpirentFile(CObsFile& file, const std::string& name) {
    const int status = file.OpenFile((SpirentDir() / name).string(), kReaderRinex, false);
    if (status != kHeaderPositionKnown && status != kHeaderNeedsPosition) return false;
    file.AddNavigationFile((SpirentDir() / "RINEX_GN_Spirent.23N").string());
    file.AddNavigationFile((SpirentDir() / "RINEX_EN_Spirent.23L").string());
    file.ScanEpochs();
    return true;
}

// The rover's truth: GPS second of week and ECEF position, 10 Hz.
class SpirentTruth {
public:
    bool Load() {
        std::ifstream in(SpirentDir() / "Rover-dynamic_PVA_Spirent.csv");
        std::string line;
        if (!std::getline(in, line)) return false;  // header
        while (std::getline(in, line)) {
            std::stringstream s(line);
            std::string field;
            std::vector<double> v;
            while (std::getline(s, field, ',')) v.push_back(std::stod(field));
            if (v.size() < 7) continue;
            m_rows.push_back({v[3], XYZ(v[4], v[5], v[6])});
        }
        return m_rows.size() > 2;
    }
    // Linear between the two truth rows around the time; false outside.
    bool At(double secondOfWeek, XYZ& p) const {
        for (size_t i = 1; i < m_rows.size(); ++i) {
            const Row& a = m_rows[i - 1];
            const Row& b = m_rows[i];
            if (secondOfWeek < a.t - 1e-6 || secondOfWeek > b.t + 1e-6) continue;
            const double f = b.t > a.t ? (secondOfWeek - a.t) / (b.t - a.t) : 0.0;
            p = XYZ(a.p.X + f * (b.p.X - a.p.X), a.p.Y + f * (b.p.Y - a.p.Y), a.p.Z + f * (b.p.Z - a.p.Z));
            return true;
        }
        return false;
    }

private:
    struct Row {
        double t;
        XYZ p;
    };
    std::vector<Row> m_rows;
};

// Horizontal and vertical parts of an ECEF difference at a position.
inline void SplitOffset(const XYZ& at, const XYZ& d, double& horizontal, double& vertical) {
    const BLH g(at);
    const double ux = std::cos(g.B) * std::cos(g.L), uy = std::cos(g.B) * std::sin(g.L), uz = std::sin(g.B);
    vertical = d.X * ux + d.Y * uy + d.Z * uz;
    const double hx = d.X - vertical * ux, hy = d.Y - vertical * uy, hz = d.Z - vertical * uz;
    horizontal = std::sqrt(hx * hx + hy * hy + hz * hz);
}

// The epochs of a solved trajectory from its second minute on and how many
// of them are fixed; every fixed one must lie within 2 cm horizontally and
// 3 cm vertically of the truth (base: the base position the records'
// vectors start from).
struct LaterFixes {
    int later = 0;
    int fixed = 0;
    double worstH = 0.0, worstV = 0.0;   // of the fixed epochs, m
};

inline LaterFixes CheckLaterFixes(const CBaseline& line, const XYZ& base, const SpirentTruth& truth) {
    LaterFixes f;
    if (line.GetRecordCount() == 0) return f;
    const double first = line.GetRecord(0)->GetTime();
    for (int i = 0; i < line.GetRecordCount(); ++i) {
        const CRecord& r = *line.GetRecord(i);
        if (r.GetTime() < first + 60.0) continue;
        ++f.later;
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++f.fixed;
        XYZ t;
        if (!truth.At(r.GetTime(), t)) {
            ADD_FAILURE() << "no truth at " << r.GetTime();
            continue;
        }
        double h = 0.0, v = 0.0;
        SplitOffset(t, base + r.GetVector() - t, h, v);
        f.worstH = std::max(f.worstH, h);
        f.worstV = std::max(f.worstV, std::fabs(v));
        EXPECT_LT(h, 0.02) << "fixed epoch " << r.GetTime();
        EXPECT_LT(std::fabs(v), 0.03) << "fixed epoch " << r.GetTime();
    }
    return f;
}

}  // namespace ptest
