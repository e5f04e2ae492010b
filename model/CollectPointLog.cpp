#include "model/CollectPointLog.h"

#include <cmath>
#include <cstdio>

#include "core/GnssTime.h"
#include "core/Utilities.h"
#include "model/Record.h"
#include "platform/Archive.h"
#include "platform/RegularFile.h"
#include "platform/TextEncoding.h"

namespace {

constexpr int kWeekSeconds = 604800;

// Lines were read through a 1000-byte buffer: a longer line goes on as the
// next line.
constexpr size_t kLineChunk = 999;

// Every member record takes at least its two-byte tag.
constexpr size_t kMinMemberBytes = 2;

// Splits the text as successive reads of at most kLineChunk characters
// that stop after a newline; the newline and a CR before it are dropped.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const size_t lineEnd = end == std::string::npos ? text.size() : end + 1;
        const size_t take = std::min(lineEnd - pos, kLineChunk);
        std::string line = text.substr(pos, take);
        pos += take;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// False when the file cannot be opened or read (a folder or a pipe, say).
bool ReadWholeFile(const std::string& path, std::string& text) {
    std::FILE* file = platform::OpenRegularFile(path);
    if (!file) return false;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

double Seconds(int weekDifference, double secondDifference) {
    return static_cast<double>(weekDifference) * kWeekSeconds + secondDifference;
}

template <class T>
void SerializeOwned(platform::Archive& ar, std::vector<std::unique_ptr<T>>& items) {
    if (ar.IsStoring()) {
        ar.WriteCount(items.size());
        for (auto& item : items) ar.WriteObject(item.get());
        return;
    }
    items.clear();
    const uint32_t count = ar.ReadCount(kMinMemberBytes);
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<T> item = ar.ReadObject<T>();
        if (item) items.push_back(std::move(item));
    }
}

}  // namespace

void CollectPointLog::AddCollectPoint(const std::string& label, int startWeek, double startSecond, int endWeek,
                                      double endSecond, double offset) {
    m_points.push_back(std::make_unique<CCollectPoint>(label, startWeek, startSecond, endWeek, endSecond, offset));
}

void CollectPointLog::AddAntSetup(int week, double second, float height) {
    m_setups.push_back(std::make_unique<AntSetup>(week, second, height));
}

std::unique_ptr<CCollectPoint> CollectPointLog::MakeCollectPoint(const std::string& label, int week,
                                                                 double second, double duration) {
    const double end = std::trunc(second + duration);
    if (end >= kWeekSeconds)
        return std::make_unique<CCollectPoint>(label, week, second, week + 1, end - kWeekSeconds, 0.0);
    return std::make_unique<CCollectPoint>(label, week, second, week, end, 0.0);
}

bool CollectPointLog::HasPoint(const std::string& label, int startWeek, double startSecond, int endWeek,
                               double endSecond) const {
    for (const auto& p : m_points) {
        if (p->GetLabel() == label && p->GetWeek(0) == startWeek && p->GetWeek(1) == endWeek &&
            std::fabs(p->GetStartSecond() - startSecond) < 1e-20 && std::fabs(p->GetEndSecond() - endSecond) < 1e-20)
            return true;
    }
    return false;
}

bool CollectPointLog::HasPointEndingAt(double second) const {
    for (const auto& p : m_points)
        if (std::fabs(p->GetEndSecond() - second) < 0.001) return true;
    return false;
}

bool CollectPointLog::AntennaHeightAt(int week, double second, double& height) const {
    for (const auto& s : m_setups) {
        if (Seconds(s->GetWeek() - week, s->GetSecond() - second) >= 0) {
            height = s->GetHeight();
            return true;
        }
    }
    return false;
}

int CollectPointLog::ReadPointTimeFile(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return 0;
    const std::vector<std::string> lines = SplitLines(text);
    // The first line is a header; a file without one leaves the log alone.
    if (lines.empty()) return 0;

    Clear();
    int count = 0;
    for (size_t n = 1; n < lines.size(); ++n) {
        std::string line = platform::LegacyToUtf8(lines[n]);
        const std::string label = GetField(line, 0, ',');
        const float height = static_cast<float>(GetFieldDouble(line, 4, ','));
        const double duration = GetFieldDouble(line, 5, ',');
        const std::string start = GetField(line, 6, ',');
        if (std::fabs(duration) <= 1e-20) continue;

        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        std::sscanf(start.c_str(), "%4d/%2d/%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second);
        int week = 0;
        double secondOfWeek = 0.0;
        // An impossible date spoils this record only, never the import.
        if (!CalendarToGpsTime(week, secondOfWeek, year, month, day, hour, minute, second)) continue;

        bool known = false;
        for (const auto& p : m_points) known = known || p->GetLabel() == label;
        if (known) continue;

        std::unique_ptr<CCollectPoint> point = MakeCollectPoint(label, week, secondOfWeek, duration);
        auto setup = std::make_unique<AntSetup>(point->GetWeek(1), point->GetEndSecond(), height);
        size_t at = m_points.size();
        for (size_t i = 0; i < m_points.size(); ++i) {
            if (Seconds(m_points[i]->GetWeek(0) - week, m_points[i]->GetStartSecond() - secondOfWeek) > 0) {
                at = i;
                break;
            }
        }
        m_points.insert(m_points.begin() + static_cast<std::ptrdiff_t>(at), std::move(point));
        const size_t setupAt = std::min(at, m_setups.size());
        m_setups.insert(m_setups.begin() + static_cast<std::ptrdiff_t>(setupAt), std::move(setup));
        ++count;
    }
    return count;
}

void CollectPointLog::CopyPointsFrom(const CollectPointLog& other) {
    for (const auto& p : other.m_points) {
        auto copy = std::make_unique<CCollectPoint>();
        copy->CopyFrom(*p);
        m_points.push_back(std::move(copy));
    }
}

void CollectPointLog::Clear() {
    m_points.clear();
    m_setups.clear();
}

void CollectPointLog::RemoveEmptyPoints() {
    for (size_t i = m_points.size(); i-- > 0;)
        if (m_points[i]->GetRecordCount() == 0) m_points.erase(m_points.begin() + static_cast<std::ptrdiff_t>(i));
}

void CollectPointLog::UpdatePointMeans() {
    for (auto& p : m_points) p->UpdateMean();
}

CCollectPoint* CollectPointLog::GetFirstPoint() {
    m_pointCursor = 0;
    return GetPointAt(0);
}

CCollectPoint* CollectPointLog::GetNextPoint() {
    if (m_pointCursor < m_points.size()) ++m_pointCursor;
    return GetPointAt(static_cast<int>(m_pointCursor));
}

CCollectPoint* CollectPointLog::GetPointAt(int index) const {
    if (index < 0 || index >= GetPointCount()) return nullptr;
    return m_points[static_cast<size_t>(index)].get();
}

AntSetup* CollectPointLog::GetFirstAntSetup() {
    m_setupCursor = 0;
    return GetAntSetupAt(0);
}

AntSetup* CollectPointLog::GetNextAntSetup() {
    if (m_setupCursor < m_setups.size()) ++m_setupCursor;
    return GetAntSetupAt(static_cast<int>(m_setupCursor));
}

AntSetup* CollectPointLog::GetAntSetupAt(int index) const {
    if (index < 0 || index >= GetAntSetupCount()) return nullptr;
    return m_setups[static_cast<size_t>(index)].get();
}

void CollectPointLog::UpdateScreenPos(MapTransform transform) {
    for (auto& p : m_points) {
        const int n = p->GetRecordCount();
        if (n == 0) continue;
        BLH sum;
        for (int i = 0; i < n; ++i) sum = sum + p->GetRecord(i)->GetPositionRecord();
        p->SetScreenPoint(transform, sum.B / n, sum.L / n);
    }
}

void CollectPointLog::Serialize(platform::Archive& ar, bool withSetups) {
    SerializeOwned(ar, m_points);
    if (withSetups) SerializeOwned(ar, m_setups);
}
