#include "ObsReader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "TextFile.h"

namespace vtest {

namespace {

constexpr uint8_t kNominalSnr = 45;

struct Types {
    int c1 = -1, p1 = -1, p2 = -1, l1 = -1, l2 = -1, s1 = -1, s2 = -1, d1 = -1, d2 = -1;
};

Types ParseTypes(const std::vector<std::string>& names)
{
    Types t;
    for (int k = 0; k < int(names.size()); ++k) {
        const std::string& n = names[size_t(k)];
        if (n == "C1") t.c1 = k;
        else if (n == "P1") t.p1 = k;
        else if (n == "P2") t.p2 = k;
        else if (n == "L1") t.l1 = k;
        else if (n == "L2") t.l2 = k;
        else if (n == "S1") t.s1 = k;
        else if (n == "S2") t.s2 = k;
        else if (n == "D1") t.d1 = k;
        else if (n == "D2") t.d2 = k;
    }
    return t;
}

}  // namespace

ObsFile ReadObs(const std::filesystem::path& path)
{
    const std::vector<std::string> lines = ReadLines(path);
    ObsFile out;
    std::vector<std::string> names;
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.find("APPROX POSITION XYZ") != std::string::npos)
            for (int k = 0; k < 3; ++k) out.approx[k] = Field(l, 14 * size_t(k), 14);
        if (l.find("# / TYPES OF OBSERV") != std::string::npos)
            for (size_t c = 10; c + 2 <= 60; c += 6) {
                const std::string n = l.substr(c, 2);
                if (n != "  ") names.push_back(n);
            }
        if (l.find("END OF HEADER") != std::string::npos) {
            ++i;
            break;
        }
    }
    const Types types = ParseTypes(names);
    const size_t linesPerSat = (names.size() + 4) / 5;
    std::map<int, int32_t> lock1, lock2;

    while (i < lines.size()) {
        const std::string& l = lines[i];
        if (l.size() < 32) {
            ++i;
            continue;
        }
        const int flag = std::atoi(l.substr(26, 3).c_str());
        const int n = std::atoi(l.substr(29, 3).c_str());
        std::vector<std::string> sats;
        size_t row = i;
        for (int k = 0; k < n; ++k) {
            if (k > 0 && k % 12 == 0) ++row;
            const size_t c = 32 + 3 * size_t(k % 12);
            sats.push_back(row < lines.size() && lines[row].size() >= c + 3 ? lines[row].substr(c, 3) : "   ");
        }
        i = row + 1;
        if (flag > 1) {   // header records follow, not observations
            i += size_t(n);
            continue;
        }
        auto e = std::make_unique<tag_StaticEpoch>();
        std::memset(e.get(), 0, sizeof *e);
        const int yy = std::atoi(l.substr(1, 2).c_str());
        const GpsTime t = ToGpsTime(yy < 80 ? 2000 + yy : 1900 + yy, std::atoi(l.substr(4, 2).c_str()),
                                    std::atoi(l.substr(7, 2).c_str()), std::atoi(l.substr(10, 2).c_str()),
                                    std::atoi(l.substr(13, 2).c_str()), std::atof(l.substr(15, 11).c_str()));
        e->gpsWeek = t.week;
        e->secondOfWeek = t.sow;
        for (int k = 0; k < 3; ++k) e->approxXyzM[k] = out.approx[k];
        int slot = 0;
        for (int k = 0; k < n; ++k, i += linesPerSat) {
            if (i + linesPerSat > lines.size()) break;
            const char sys = sats[size_t(k)][0] == ' ' ? 'G' : sats[size_t(k)][0];
            const int index = sys == 'G' ? SatIndexOf('G', std::atoi(sats[size_t(k)].substr(1).c_str())) : 0;
            if (index == 0 || slot >= 60) continue;
            std::vector<double> v(names.size(), 0.0);
            std::vector<int> lli(names.size(), 0);
            for (size_t f = 0; f < names.size(); ++f) {
                const std::string& ol = lines[i + f / 5];
                const size_t c = 16 * (f % 5);
                v[f] = Field(ol, c, 14);
                lli[f] = (ol.size() > c + 14 && ol[c + 14] >= '0' && ol[c + 14] <= '9') ? ol[c + 14] - '0' : 0;
            }
            const auto value = [&](int type) { return type >= 0 ? v[size_t(type)] : 0.0; };
            e->satIndex[slot] = uint16_t(index);
            e->codeM[0][slot] = value(types.p1) != 0.0 ? value(types.p1) : value(types.c1);
            e->codeM[1][slot] = value(types.p2);
            e->phaseCycles[0][slot] = value(types.l1);
            e->phaseCycles[1][slot] = value(types.l2);
            e->modelValue[0][slot] = value(types.d1);
            e->modelValue[1][slot] = value(types.d2);
            e->cn0DbHz[0][slot] = types.s1 >= 0 ? uint8_t(value(types.s1)) : kNominalSnr;
            e->cn0DbHz[1][slot] = types.s2 >= 0 ? uint8_t(value(types.s2)) : kNominalSnr;
            if (types.l1 >= 0 && (lli[size_t(types.l1)] & 1)) ++lock1[index];
            if (types.l2 >= 0 && (lli[size_t(types.l2)] & 1)) ++lock2[index];
            e->lockCount[0][slot] = lock1[index];
            e->lockCount[1][slot] = lock2[index];
            ++slot;
        }
        e->satCount = slot;
        out.epochs.push_back(std::move(e));
    }
    return out;
}

}  // namespace vtest
