#include "Sp3Reader.h"

#include "support/TextFile.h"

#include <cstdlib>
#include <string>

namespace ktest {

using vtest::Field;
using vtest::GpsTime;
using vtest::ReadLines;
using vtest::SatIndexOf;
using vtest::ToGpsTime;

std::vector<Sp3Epoch> ReadSp3(const std::filesystem::path& path)
{
    std::vector<Sp3Epoch> epochs;
    for (const std::string& l : ReadLines(path)) {
        if (l.rfind("* ", 0) == 0 && l.size() >= 31) {
            const GpsTime t = ToGpsTime(std::atoi(l.substr(3, 4).c_str()), std::atoi(l.substr(8, 2).c_str()),
                                        std::atoi(l.substr(11, 2).c_str()), std::atoi(l.substr(14, 2).c_str()),
                                        std::atoi(l.substr(17, 2).c_str()), std::atof(l.substr(20, 11).c_str()));
            epochs.push_back({t.week, t.sow, {}});
        } else if (l.size() >= 60 && l[0] == 'P' && !epochs.empty()) {
            // SP3-a may leave the system letter blank: GPS.
            const int index = SatIndexOf(l[1], std::atoi(l.substr(2, 2).c_str()));
            if (index == 0)
                continue;
            Sp3Position p{Field(l, 4, 14) * 1000.0, Field(l, 18, 14) * 1000.0, Field(l, 32, 14) * 1000.0,
                          Field(l, 46, 14)};
            if (p.x == 0.0 && p.y == 0.0 && p.z == 0.0)
                continue;   // no position at this epoch
            epochs.back().sats[index] = p;
        }
    }
    return epochs;
}

}  // namespace ktest
