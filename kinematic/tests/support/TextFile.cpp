#include "TextFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ktest {

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    const std::string p = path.string();
    if (p.size() > 3 && p.compare(p.size() - 3, 3, ".gz") == 0) {
        gzFile f = gzopen(p.c_str(), "rb");
        if (!f) throw std::runtime_error("cannot open " + p);
        std::string out;
        char buf[65536];
        int n = 0;
        while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
        gzclose(f);
        if (n < 0) throw std::runtime_error("cannot decompress " + p);
        return out;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + p);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

std::vector<std::string> ReadLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

double Field(const std::string& line, size_t start, size_t width)
{
    if (start >= line.size()) return 0.0;
    std::string f = line.substr(start, width);
    std::replace(f.begin(), f.end(), 'D', 'E');
    std::replace(f.begin(), f.end(), 'd', 'e');
    if (f.find_first_not_of(' ') == std::string::npos) return 0.0;
    return std::strtod(f.c_str(), nullptr);
}

GpsTime ToGpsTime(int year, int month, int day, int hour, int minute, double second)
{
    // Days from 1980-01-06 by the civil-from-days count of Howard Hinnant.
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = long(era) * 146097 + doe - 719468;   // days since 1970-01-01
    const long gpsDays = days - 3657;                      // 1980-01-06
    GpsTime t;
    t.week = int(gpsDays / 7);
    t.sow = double(gpsDays % 7) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    return t;
}

int SatIndexOf(char system, int prn)
{
    switch (system) {
    case 'G': case ' ': return (prn >= 1 && prn <= 37) ? prn : 0;
    case 'R': return (prn >= 1 && prn <= 24) ? 37 + prn : 0;
    case 'E': return (prn >= 1 && prn <= 36) ? 70 + prn : 0;
    case 'C': return (prn >= 1 && prn <= 63) ? 140 + prn : 0;
    default: return 0;
    }
}

}  // namespace ktest
