#include "model/MyLine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/Satellites.h"
#include "model/LineEndFile.h"
#include "model/Residual.h"
#include "model/Satellite.h"
#include "model/SatelliteList.h"
#include "model/Station.h"
#include "model/VestrelConfig.h"
#include "platform/ui/PropertyGrid.h"

VESTREL_IMPLEMENT_DYNAMIC(CMyLine, CMyObject)

namespace {

constexpr int kWeekS = 604800;
constexpr int kHalfWeekS = 302400;
constexpr int kMaxDayApart = 3;
// A week stored in the ephemeris's 10-bit form spans 1024 weeks.
constexpr int kWeekRollover = 1024;

struct LineHandles {
    std::mutex mutex;
    uint32_t last = 0;
    std::unordered_map<uint32_t, CMyLine*> lines;
};

LineHandles& Handles() {
    static LineHandles handles;
    return handles;
}

}  // namespace

CMyLine::CMyLine() {
    LineHandles& h = Handles();
    std::lock_guard lock(h.mutex);
    do {
        ++h.last;
    } while (h.last == 0 || h.lines.count(h.last));
    m_handle = h.last;
    h.lines.emplace(m_handle, this);
}

CMyLine::~CMyLine() {
    {
        LineHandles& h = Handles();
        std::lock_guard lock(h.mutex);
        h.lines.erase(m_handle);
    }
    for (CSatellite* s : m_satellites) delete s;
    for (CResidual* r : m_residuals) delete r;
}

CMyLine* CMyLine::FromHandle(uint32_t handle) {
    LineHandles& h = Handles();
    std::lock_guard lock(h.mutex);
    const auto it = h.lines.find(handle);
    return it == h.lines.end() ? nullptr : it->second;
}

bool CMyLine::Create(LineEndFile* start, LineEndFile* end, int minMinutes, double maxLengthKm,
                     CVestrelConfig* config) {
    const std::string startPath = start->GetFilePath();
    const std::string endPath = end->GetFilePath();
    SetShown(1);
    if (std::abs(start->GetFirstDay() - end->GetFirstDay()) > kMaxDayApart) return false;

    const int f1 = start->GetFirstSecond(), l1 = start->GetLastSecond();
    const int f2 = end->GetFirstSecond(), l2 = end->GetLastSecond();
    // Files recorded on both sides of a week change: the later one's
    // seconds continue the earlier one's week.
    int shift1 = 0, shift2 = 0;
    if (f1 - f2 > kHalfWeekS) shift2 = kWeekS;
    else if (f1 - f2 < -kHalfWeekS) shift1 = kWeekS;
    const int s1 = f1 + shift1, s2 = f2 + shift2;
    int e1 = l1 + shift1, e2 = l2 + shift2;
    if (e1 < s1) e1 += kWeekS;
    if (e2 < s2) e2 += kWeekS;
    m_windowStart = std::max(s1, s2);
    m_windowEnd = std::min(e1, e2);
    if ((m_windowEnd - m_windowStart) / 60 < minMinutes) return false;

    const XYZ a = start->GetXyz(), b = end->GetXyz();
    if (a.Length() > 1e-20 && b.Length() > 1e-20 && (b - a).Length() / 1000.0 > maxLengthKm) return false;

    m_startPath = startPath;
    m_endPath = endPath;
    m_startFile = start;
    m_endFile = end;
    SetName(GetFileTitlePair());
    m_config = config;
    ClearSolution();
    return true;
}

void CMyLine::CopySolveStateTo(CMyLine& copy) const {
    copy.SetName(GetName());
    copy.SetShown(IsShown());
    copy.m_startPath = m_startPath;
    copy.m_endPath = m_endPath;
    copy.m_startFile = m_startFile;
    copy.m_endFile = m_endFile;
    copy.m_config = m_config;
    copy.m_windowStart = m_windowStart;
    copy.m_windowEnd = m_windowEnd;
    copy.m_chosenFlag = m_chosenFlag;
    copy.m_chosenType = m_chosenType;
    for (const CSatellite* s : m_satellites) copy.AddSatellite(new CSatellite(*s));
}

void CMyLine::TakeLineSolution(CMyLine& solved) {
    ClearResiduals();
    m_residuals.swap(solved.m_residuals);
    m_bands.swap(solved.m_bands);
    m_resultRecordCount = solved.m_resultRecordCount;
    solved.m_resultRecordCount = 0;
    for (CSatellite* s : m_satellites) {
        const auto it = solved.m_satelliteMap.find(s->GetId());
        if (it != solved.m_satelliteMap.end())
            s->TakeUsage(*it->second);
        else
            s->ClearTracking();
    }
}

void CMyLine::ExchangeEnds() {
    SetEnds(m_endFile, m_startFile);
    std::swap(m_startPath, m_endPath);
    std::swap(m_startX, m_endX);
    std::swap(m_startY, m_endY);
}

void CMyLine::SetStartPoint(const CStation* station) {
    m_startX = m_startY = 0;
    if (station) station->GetScreenPoint(m_startX, m_startY);
}

void CMyLine::SetEndPoint(const CStation* station) {
    m_endX = m_endY = 0;
    if (station) station->GetScreenPoint(m_endX, m_endY);
}

std::string CMyLine::GetStartFileTitle() const { return m_startFile ? m_startFile->GetFileTitle() : std::string(); }
std::string CMyLine::GetEndFileTitle() const { return m_endFile ? m_endFile->GetFileTitle() : std::string(); }
std::string CMyLine::GetStartMarkerName() const { return m_startFile ? m_startFile->GetMarkerName() : std::string(); }
std::string CMyLine::GetEndMarkerName() const { return m_endFile ? m_endFile->GetMarkerName() : std::string(); }

std::string CMyLine::GetFileTitlePair() const { return GetStartFileTitle() + "-" + GetEndFileTitle(); }
std::string CMyLine::GetMarkerPair() const { return GetStartMarkerName() + "->" + GetEndMarkerName(); }

std::string CMyLine::GetInvalidMessage() const {
    return GetMarkerPair() + " " + "该基线无效，忽略......";
}

std::string CMyLine::GetReportPath(const std::string& projectFolder) const {
    return projectFolder + "Report/" + GetFileTitlePair() + ".htm";
}

int CMyLine::GetDuration() const {
    const int d = m_windowEnd - m_windowStart;
    return d < 0 ? d + kWeekS : d;
}

int CMyLine::GetStartWeek() const {
    const int week = m_startFile ? m_startFile->GetFirstEphemerisWeek() : -1;
    if (week < 0) return 0;
    // A week in the 10-bit form is placed by the data's own time, not by a
    // fixed era: the rollover nearest the week of the first epoch.
    const int firstDay = m_startFile->GetFirstDay();
    if (firstDay <= 0) return week < 2 * kWeekRollover ? week + kWeekRollover : week;
    const int dataWeek = firstDay / 7;
    int best = week;
    while (std::abs(best + kWeekRollover - dataWeek) < std::abs(best - dataWeek)) best += kWeekRollover;
    return best;
}

void CMyLine::CountSatellitesBySystem(int& gps, int& glonass, int& bds, int& galileo) const {
    gps = glonass = bds = galileo = 0;
    for (const CSatellite* s : m_satellites) {
        if (!s->HasData()) continue;
        const int id = s->GetId();
        if (id >= 1 && id <= 37) ++gps;
        else if (id >= 38 && id <= 61) ++glonass;
        else if (id >= 141 && id <= 203) ++bds;
        else if (id >= 71 && id <= 106) ++galileo;
    }
}

bool CMyLine::ShareNavigationFiles() {
    if (!m_startFile || !m_endFile) return false;
    const bool a = m_startFile->HasNavigationFile();
    const bool b = m_endFile->HasNavigationFile();
    if (a && !b) m_endFile->CopyNavigationFilesFrom(*m_startFile);
    if (b && !a) m_startFile->CopyNavigationFilesFrom(*m_endFile);
    return a || b;
}

void CMyLine::AddSatellite(CSatellite* satellite) {
    m_satellites.push_back(satellite);
    m_satelliteMap[satellite->GetId()] = satellite;
}

void CMyLine::BuildCommonSatellites(const LineEndFile& start, const LineEndFile& end) {
    const SatelliteList& a = start.GetSatelliteList();
    const SatelliteList& b = end.GetSatelliteList();
    for (int i = 0; i < a.GetCount(); ++i) {
        const CSatellite* first = a.GetAt(i);
        const CSatellite* second = first ? b.FindById(first->GetId()) : nullptr;
        if (!second) continue;
        auto merged = std::make_unique<CSatellite>(first->GetId());
        if (merged->IntersectSatellites(*first, *second)) AddSatellite(merged.release());
    }
}

void CMyLine::BuildFileSatellites(const LineEndFile& file) {
    const SatelliteList& list = file.GetSatelliteList();
    for (int i = 0; i < list.GetCount(); ++i)
        if (const CSatellite* s = list.GetAt(i)) AddSatellite(new CSatellite(*s));
}

void CMyLine::AddSatelliteBand(uint16_t word) {
    const auto it = std::lower_bound(m_bands.begin(), m_bands.end(), word);
    if (it == m_bands.end() || *it != word) m_bands.insert(it, word);
}

void CMyLine::AddResidual(CResidual* residual) {
    m_residuals.push_back(residual);
}

void CMyLine::ClearResiduals() {
    m_bands.clear();
    for (CResidual* r : m_residuals) delete r;
    m_residuals.clear();
}

void CMyLine::ClearSatelliteTracking() {
    for (CSatellite* s : m_satellites) s->ClearTracking();
}

int CMyLine::GetSatelliteIds(uint16_t* ids, int capacity) const {
    const int n = std::min(capacity, static_cast<int>(m_satellites.size()));
    for (int i = 0; i < n; ++i) ids[i] = static_cast<uint16_t>(m_satellites[static_cast<size_t>(i)]->GetId());
    return std::max(n, 0);
}

void CMyLine::SetWindowFilter(bool on, int firstSecond, int lastSecond) {
    m_windowFilterOn = on ? 1 : 0;
    m_windowFirst = firstSecond;
    m_windowLast = lastSecond;
}

bool CMyLine::FillSolveInfo(tagSOLVEINFO& info, const std::string& projectFolder) {
    m_startFile->FillStationInfo(info.base);
    m_endFile->FillStationInfo(info.rover);
    info.base.role = 0;
    info.rover.role = 1;
    for (tag_SolveStation* s : {&info.base, &info.rover}) {
        s->zero16 = 0;
        s->zero20 = 0;
        s->one56 = 1;
        s->minusOne = -1.0;
    }
    info.baseFileKind = m_startFile->GetReceiverBrand();
    info.roverFileKind = m_endFile->GetReceiverBrand();
    info.firstTime = m_windowStart;
    info.lastTime = m_windowEnd;
    info.hLine = m_handle;
    // The field holds 783 bytes and its terminator; a longer path is cut
    // rather than run past the record.
    const std::string report = GetReportPath(projectFolder);
    const size_t n = std::min(report.size(), sizeof(info.reportPath) - 1);
    std::memcpy(info.reportPath, report.data(), n);
    info.reportPath[n] = '\0';
    return FillSolveInfoFor(info);
}

CSatellite* CMyLine::GetSatellite(int index) {
    if (index < 0 || index >= static_cast<int>(m_satellites.size())) return nullptr;
    return m_satellites[static_cast<size_t>(index)];
}

int CMyLine::GetSatelliteCount() const { return static_cast<int>(m_satellites.size()); }

bool CMyLine::IsLine() const { return true; }

bool CMyLine::IsWordShown(uint16_t word) const {
    return m_config && m_config->IsSystemShown(GetSatSystem(word >> 8)) != 2;
}

int CMyLine::NextShownSatellite(int position) {
    const int n = static_cast<int>(m_bands.size());
    for (int i = std::max(position, 0); i < n; ++i)
        if (IsWordShown(m_bands[static_cast<size_t>(i)])) return i + 1;
    return 0;
}

int CMyLine::PrevShownSatellite(int position) {
    if (position < 1) return -1;
    const int n = static_cast<int>(m_bands.size());
    for (int i = std::min(position - 2, n - 1); i >= 0; --i)
        if (IsWordShown(m_bands[static_cast<size_t>(i)])) return i + 1;
    return 0;
}

int CMyLine::ListShownSatellites(std::vector<SatBandPair>& pairs, std::vector<int>& positions) {
    pairs.clear();
    positions.clear();
    for (size_t i = 0; i < m_bands.size(); ++i) {
        const uint16_t word = m_bands[i];
        if (!IsWordShown(word)) continue;
        if (pairs.empty()) {
            pairs.push_back({0, 0});
            positions.push_back(0);
        }
        pairs.push_back({word >> 8, word & 0xFF});
        positions.push_back(static_cast<int>(i) + 1);
    }
    return static_cast<int>(pairs.size());
}

int CMyLine::AddEndsToPropertyGrid(platform::PropertyGrid* grid) const {
    const platform::PropertyGrid::ItemId group = grid->AddGroup("常规");
    grid->AddProperty(group, {"起始", m_startPath, "", 60102, false, {}});
    grid->AddProperty(group, {"终止", m_endPath, "", 0, false, {}});
    return 1;
}
