#include "obsio/Orbit.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/GnssTime.h"
#include "obsio/RinexText.h"
#include "platform/Text.h"

namespace {

constexpr int kMaxHeaderSearchLines = 100;
constexpr double kNoClockUs = 999999.999;
constexpr int kRateArrays = 4;

int Sp3SatelliteIndex(char system, int number) {
    if (number < 1) return 0;
    switch (system) {
    case ' ':  // SP3-a names GPS satellites by number only
    case 'G': return number <= 37 ? number : 0;
    case 'R': return number <= 24 ? number + 37 : 0;
    case 'E': return number <= 36 ? number + 70 : 0;
    case 'C': return number <= 63 ? number + 140 : 0;
    default: return 0;
    }
}

// Whole second of week of an epoch line "*  yyyy mm dd hh mm ss.ssss".
bool EpochLineSecond(const std::string& line, double& secondOfWeek) {
    double v[6] = {};
    if (ReadFreeNumbers(Columns(line, 1, 60), v, 6) < 6) return false;
    int week = 0;
    double sow = 0.0;
    if (!CalendarToGpsTime(week, sow, SaturatingInt(v[0]), SaturatingInt(v[1]), SaturatingInt(v[2]),
                           SaturatingInt(v[3]), SaturatingInt(v[4]), v[5]))
        return false;
    secondOfWeek = std::floor(sow);
    return true;
}

}  // namespace

COrbit::COrbit() : m_blocks(new tagEpochOrbit[kOrbitMaxEpochs]) {}

COrbit::~COrbit() = default;

int COrbit::Covers(double firstSecond, double lastSecond) {
    const bool loaded = m_loaded;
    m_loaded = false;
    if (!loaded || m_epochCount < 1) return 0;
    const double from = m_blocks[0].time - kOrbitBlockSeconds - 1e-20;
    const double to = m_blocks[m_epochCount - 1].time + kOrbitBlockSeconds + 1e-20;
    if (firstSecond < from || firstSecond > to || lastSecond < from || lastSecond > to) return 0;
    return m_satCount;
}

int ReadSp3File(COrbit& orbit, CRinexLineFile& file, std::string_view name) {
    const auto refuse = [&orbit, name](const std::string& reason) {
        orbit.m_refusal = name.empty() ? reason : std::string(name) + ": " + reason;
        return 0;
    };
    orbit.m_refusal.clear();
    std::string line;
    if (!file.ReadLine(line) || line.size() < 3 || line[0] != '#') return refuse("不是 SP3 文件 (第一行不以 # 开头)");
    double first[7] = {};
    if (ReadFreeNumbers(Columns(line, 3, 60), first, 7) < 7) return refuse("第一行的开始时间和历元数无法读取");
    const int announced = SaturatingInt(first[6]);
    // Refused with the orbit unchanged.
    if (announced < 1) return refuse("文件头没有历元");
    if (announced > kOrbitMaxEpochs)
        return refuse(platform::Format("文件头宣告 %d 个历元, 最多可读 %d 个", announced, kOrbitMaxEpochs));
    if (!file.ReadLine(line) || !file.ReadLine(line)) return refuse("文件头不完整");
    const int satCount = ParseInt(Columns(line, 1, 5)).value_or(-1);
    if (line.empty() || line[0] != '+' || satCount < 0 || satCount > kOrbitMaxSatellites)
        return refuse("卫星数无法读取");
    bool found = false;
    for (int n = 3; n < kMaxHeaderSearchLines && file.ReadLine(line); ++n)
        if (!line.empty() && line[0] == '*') {
            found = true;
            break;
        }
    if (!found) return refuse("前 100 行内没有历元行");

    orbit.m_loaded = false;
    orbit.m_epochCount = 0;
    orbit.m_satCount = satCount;
    orbit.m_satList.fill(0);
    int multiples = 0;
    int stored = 0;
    int listed = 0;
    bool more = true;
    for (int j = 0; j < announced && more; ++j) {
        double time = 0.0;
        const bool dated = EpochLineSecond(line, time);
        tagEpochOrbit& block = orbit.m_blocks[stored];
        std::memset(&block, 0, sizeof block);
        block.time = time;
        int k = 0;
        more = false;
        while (file.ReadLine(line)) {
            if (!line.empty() && line[0] == '*') {
                more = true;
                break;
            }
            // Only position lines: velocities (V) and correlations (EP, EV)
            // stand on lines of their own.
            if (line.size() < 2 || line[0] != 'P') continue;
            const int index = Sp3SatelliteIndex(line[1], ParseInt(Columns(line, 2, 2)).value_or(0));
            int at = k;
            if (stored == 0) {
                if (k >= satCount) continue;
                orbit.m_satList[k] = static_cast<uint16_t>(index);
                listed = k + 1;
            } else if (k >= listed || (index != 0 && index != orbit.m_satList[k])) {
                // A satellite left out of this epoch shifts the lines: place
                // each by its index; one the first epoch did not list
                // refuses the file.
                at = -1;
                for (int i = 0; i < listed; ++i)
                    if (orbit.m_satList[i] == index) at = i;
                if (at < 0)
                    return refuse(platform::Format("历元 %d 的卫星不在第一个历元的卫星表中", j + 1));
            }
            k = at;
            block.x[k] = FieldDouble(line, 4, 14) * 1000.0;
            block.y[k] = FieldDouble(line, 18, 14) * 1000.0;
            block.z[k] = FieldDouble(line, 32, 14) * 1000.0;
            const double clock = FieldDouble(line, 46, 14);
            block.clockUs[k] = clock > kNoClockUs ? 0.0 : clock;
            double rates[kRateArrays] = {};
            ReadFreeNumbers(Columns(line, 60, 40), rates, kRateArrays);
            for (int r = 0; r < kRateArrays; ++r) block.further[r * kOrbitMaxSatellites + k] = rates[r] * 1000.0;
            ++k;
        }
        if (!dated) continue;  // an epoch of an impossible date is skipped with its lines
        if (static_cast<long long>(time) % kOrbitBlockSeconds == 0) ++multiples;
        ++stored;
    }
    if (stored == 0) return refuse("没有可读的历元");
    orbit.m_epochCount = stored;
    orbit.m_loaded = true;
    return multiples;
}
