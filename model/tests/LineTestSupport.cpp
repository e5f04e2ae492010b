#include "LineTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/CollectPointLog.h"
#include "model/SatelliteList.h"
#include "model/Epoch.h"
#include "platform/testing/TestData.h"
#include "support/ObsReader.h"

namespace mtest {

MemoryLineEndFile::MemoryLineEndFile(std::string title, std::string marker)
    : title(std::move(title)),
      marker(std::move(marker)),
      satellites(std::make_unique<SatelliteList>()),
      collectPoints(std::make_unique<CollectPointLog>()) {}

MemoryLineEndFile::~MemoryLineEndFile() = default;

void MemoryLineEndFile::AddEpoch(int week, double second, const std::vector<int>& sats) {
    tag_StaticEpoch e{};
    e.gpsWeek = week;
    e.secondOfWeek = second;
    e.satCount = static_cast<int32_t>(sats.size());
    for (size_t i = 0; i < sats.size(); ++i) {
        e.satIndex[i] = static_cast<uint16_t>(sats[i]);
        for (int slot = 0; slot < 2; ++slot) {
            e.codeM[slot][i] = 2.0e7 + 1000.0 * static_cast<double>(i) + slot;
            e.phaseCycles[slot][i] = 1.0e8 + static_cast<double>(i);
            e.cn0DbHz[slot][i] = 45;
        }
    }
    epochs.push_back(e);
}

void MemoryLineEndFile::Scan() {
    if (epochs.empty()) return;
    const tag_StaticEpoch& first = epochs.front();
    firstSecond = static_cast<int>(first.secondOfWeek);
    lastSecond = static_cast<int>(epochs.back().secondOfWeek);
    firstDay = first.gpsWeek * 7 + firstSecond / 86400;
    int b1 = 0, b2 = 0, b3 = 0;
    for (size_t i = 1; i < epochs.size(); ++i) {
        const double spacing = epochs[i].secondOfWeek - epochs[i - 1].secondOfWeek;
        satellites->AddEpoch(epochs[i], spacing, b1, b2, b3);
    }
}

void MemoryLineEndFile::CopyNavigationFilesFrom(const LineEndFile& other) {
    navFiles = dynamic_cast<const MemoryLineEndFile&>(other).navFiles;
}

bool MemoryLineEndFile::HasPointEndingAt(double second) const {
    return std::any_of(pointEnds.begin(), pointEnds.end(), [&](double t) { return std::abs(t - second) < 0.001; });
}

void MemoryLineEndFile::FillStationInfo(tag_SolveStation& s) const {
    s.readerType = 2;
    s.frequencyClass = frequencyClass;
    s.firstSecond = firstSecond;
    s.lastSecond = lastSecond;
    s.markerXyzM[0] = xyz.X;
    s.markerXyzM[1] = xyz.Y;
    s.markerXyzM[2] = xyz.Z;
    std::snprintf(s.markerName, sizeof s.markerName, "%s", marker.c_str());
    std::snprintf(s.obsPath, sizeof s.obsPath, "%s", GetFilePath().c_str());
}

bool MemoryLineEndFile::ReadFirstEpoch(tag_StaticEpoch& epoch) {
    m_sequential = 0;
    return ReadNextEpoch(epoch);
}

bool MemoryLineEndFile::ReadNextEpoch(tag_StaticEpoch& epoch) {
    if (m_sequential >= epochs.size()) return false;
    epoch = epochs[m_sequential++];
    return true;
}

int MemoryLineEndFile::StartPairWalk(int64_t targetMs, tag_StaticEpoch& current, tag_StaticEpoch& next) {
    if (epochs.empty()) return 1;
    m_current = m_next = epochs.front();
    m_pairNext = 1;
    return Advance(targetMs, current, next);
}

int MemoryLineEndFile::ReadNextEpochs(int64_t targetMs, tag_StaticEpoch& current, tag_StaticEpoch& next) {
    return Advance(targetMs, current, next);
}

bool MemoryLineEndFile::PeekEpochAfterPair(tag_StaticEpoch& epoch) {
    int64_t lastMs = EpochTimeMs(m_next);
    for (size_t i = m_pairNext; i < epochs.size(); ++i) {
        if (EpochTimeMs(epochs[i]) - lastMs > kSameEpochToleranceMs) {
            epoch = epochs[i];
            return true;
        }
        lastMs = EpochTimeMs(epochs[i]);
    }
    return false;
}

int MemoryLineEndFile::Advance(int64_t t, tag_StaticEpoch& current, tag_StaticEpoch& next) {
    int answer = 2;
    if (t < EpochTimeMs(m_current)) {
        answer = 0;
    } else if (t >= EpochTimeMs(m_next)) {
        for (;;) {
            m_current = m_next;
            if (m_pairNext >= epochs.size()) {
                answer = 1;
                break;
            }
            m_next = epochs[m_pairNext++];
            if (EpochTimeMs(m_next) > t) break;
        }
    }
    current = m_current;
    next = m_next;
    return answer;
}

void MemoryLineEndFile::SubtractGlonassBias(tag_StaticEpoch& epoch) const {
    CEpoch e;
    e.Record() = epoch;
    e.SubtractGlonassBias(glonassBias);
    epoch = e.Record();
}

void MemoryLineEndFile::CompactEpoch(tag_StaticEpoch& epoch) const {
    CEpoch e;
    e.Record() = epoch;
    e.SortBySystem();
    epoch = e.Record();
}

tag_ServerResult ResultRow(int type, int ratioX10, double rms, double dx, double dy, double dz) {
    tag_ServerResult r{};
    r.solutionType = type;
    r.ratioX10 = ratioX10;
    r.rmsM = rms;
    r.dXyzM[0] = dx;
    r.dXyzM[1] = dy;
    r.dXyzM[2] = dz;
    return r;
}

std::filesystem::path GeonetDir() { return vtest::TestDataFile("static/geonet_0759_3040_2005"); }

namespace {

std::unique_ptr<MemoryLineEndFile> LoadFile(const std::string& title, const std::string& marker) {
    auto file = std::make_unique<MemoryLineEndFile>(title, marker);
    vtest::ObsFile obs = vtest::ReadObs(GeonetDir() / (title + ".05o"));
    for (const auto& e : obs.epochs) file->AddEpoch(*e);
    file->xyz = XYZ(obs.approx[0], obs.approx[1], obs.approx[2]);
    file->Scan();
    return file;
}

}  // namespace

GeonetPair LoadGeonetPair() {
    GeonetPair pair;
    pair.base = LoadFile("30400920", "3040");
    pair.rover = LoadFile("07590920", "0759");
    return pair;
}

}  // namespace mtest
