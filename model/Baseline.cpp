#include "model/Baseline.h"

#include "model/TrackEpochAttach.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "model/KinematicContext.h"
#include "model/LineEndFile.h"
#include "model/Record.h"
#include "model/Residual.h"
#include "model/StaticSolveRoad.h"
#include "model/Station.h"
#include "model/VestrelConfig.h"

VESTREL_IMPLEMENT_SERIAL(CBaseline, CMyLine, 4, platform::SchemaPolicy::Versionable)

namespace {

// The kinematic RMS limit when no processing settings are at hand.
constexpr double kDefaultKinematicThreshold = 3.0;
// Band codes of the three residual arrays of a solution.
constexpr int kResidualBands[3] = {106, 107, 109};
// Two solver results this close in time are one epoch.
constexpr double kSameEpochS = 1e-20;

double Distance(const XYZ& a, const XYZ& b) {
    return std::sqrt((a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y) + (a.Z - b.Z) * (a.Z - b.Z));
}

}  // namespace

CBaseline::CBaseline() { SetObjectKind(kObjectTypeBaseline); }

CBaseline::~CBaseline() {
    m_track.DeleteAll();
    m_points.Clear();
    CloseExportFile();
}

int CBaseline::GetObjectType() const { return kObjectTypeBaseline; }

bool CBaseline::Attach(LineEndFile* start, LineEndFile* end, int minMinutes, double maxLengthKm,
                       CVestrelConfig* config) {
    if (!Create(start, end, minMinutes, maxLengthKm, config)) return false;
    BuildCommonSatellites(*start, *end);
    UpdateScreenPoints(start->GetStation());
    if (start->GetCollectPoints().GetPointCount() > 0 || end->GetCollectPoints().GetPointCount() > 0)
        m_kind = kBaselineStopAndGo;
    return true;
}

bool CBaseline::AttachFile(LineEndFile* file, int minMinutes, double maxLengthKm, CVestrelConfig* config) {
    if (!Create(file, file, minMinutes, maxLengthKm, config)) return false;
    m_kind = kBaselineSingleFile;
    BuildFileSatellites(*file);
    UpdateScreenPoints(file->GetStation());
    return true;
}

void CBaseline::UpdateScreenPoints(const CStation* station) {
    SetStartPoint(station);
    int x = 0, y = 0;
    if (const CRecord* first = m_track.GetRecord(1, 0))
        first->GetScreenPoint(x, y);
    else
        GetStartPoint(x, y);
    // The end point follows the trajectory's first epoch, not a station.
    SetEndScreenPoint(x, y);
}

void CBaseline::SetEndsAndConfig(LineEndFile* start, LineEndFile* end, CVestrelConfig* config) {
    SetEnds(start, end);
    SetConfig(config);
    bool has = false;
    const BLH base = StartStationPosition(&has);
    if (has) m_track.RecomputePositions(base);
}

BLH CBaseline::StartStationPosition(bool* has) const {
    const CStation* station = GetStartFile() ? GetStartFile()->GetStation() : nullptr;
    *has = station != nullptr;
    return station ? station->GetPosition() : BLH{};
}

void CBaseline::Solve(StaticSolveRoad* road, CVestrelDoc* doc, tagSOLVEINFO* info) {
    ClearSolution();
    m_runContext = KinematicContextOf(doc);
    // A baseline whose files went missing keeps its cleared state: there is
    // nothing to walk.
    if (GetStartFile() == nullptr || GetEndFile() == nullptr) return;
    auto* kinematic = dynamic_cast<KinematicSolveRoad*>(road);
    if (info) {
        if (kinematic) kinematic->FillKinematicSolveInfo(*info);
        SetSystemMask(info->systemMask);
        if (!FillSolveInfo(*info, GetConfig() ? GetConfig()->GetProjectFolder() : std::string())) return;
        PrepareLargeExport(info->sampleIntervalMs);
    }
    if (m_kind != kBaselineSingleFile) CopyEndFilePoints(&m_points);
    if (kinematic && info) kinematic->RunKinematic(*this, *info, doc);
}

std::unique_ptr<CMyLine> CBaseline::MakeWorkCopy() const {
    auto copy = std::make_unique<CBaseline>();
    CopySolveStateTo(*copy);
    copy->m_kind = m_kind;
    copy->m_display = m_display;
    copy->m_exportPath = m_exportPath;
    return copy;
}

void CBaseline::TakeSolution(CMyLine& solved) {
    auto* baseline = dynamic_cast<CBaseline*>(&solved);
    if (!baseline) return;
    TakeLineSolution(*baseline);
    ForgetAllPointRecords();
    m_track.TakeRecords(baseline->m_track, this);
    if (m_kind != kBaselineSingleFile && GetEndFile()) CopyEndFilePoints(&m_points);
    for (auto [mine, theirs] : {std::pair{&m_exportedCount, &baseline->m_exportedCount}, {&m_total, &baseline->m_total},
                                {&m_fixed, &baseline->m_fixed}, {&m_wideLane, &baseline->m_wideLane},
                                {&m_extraWideLane, &baseline->m_extraWideLane}, {&m_float, &baseline->m_float},
                                {&m_other, &baseline->m_other}, {&m_solved, &baseline->m_solved}}) {
        *mine = *theirs;
        *theirs = 0;
    }
    CloseExportFile();
    std::swap(m_export, baseline->m_export);
    m_exportPath.clear();
    m_runContext = std::exchange(baseline->m_runContext, nullptr);
    if (const std::optional<BLH> base = std::exchange(baseline->m_runBasePosition, std::nullopt)) {
        if (CStation* station = GetStartFile() ? GetStartFile()->GetStation() : nullptr)
            station->SetPosition(base->B, base->L, base->H);
    }
}

int CBaseline::ReadStartSdMessage() { return GetStartFile() ? GetStartFile()->ReadSdMessage() : -1; }

void CBaseline::ClearSolution() {
    m_solved = 0;
    m_exportedCount = m_total = m_fixed = m_wideLane = m_extraWideLane = m_float = m_other = 0;
    ForgetAllPointRecords();
    m_track.DeleteAll();
    ClearSatelliteTracking();
    ClearResiduals();
}

bool CBaseline::FillSolveInfoFor(tagSOLVEINFO& info) {
    info.zero104 = 0;
    info.one132 = 1;
    info.zero136 = 0;
    const int mode = m_kind == kBaselineTwoFiles ? 2 : m_kind;
    info.processingKind = mode;
    const LineEndFile* start = GetStartFile();
    const LineEndFile* end = GetEndFile();
    // A baseline whose files are gone has nothing to solve from.
    if (start == nullptr || end == nullptr) return false;
    const XYZ antenna = start->GetAntennaXyz();
    info.baseAntennaXyzM[0] = antenna.X;
    info.baseAntennaXyzM[1] = antenna.Y;
    info.baseAntennaXyzM[2] = antenna.Z;
    if (mode == 0 || mode == 2) {
        const XYZ a = start->GetXyz(), b = end->GetXyz();
        info.base.markerXyzM[0] = a.X, info.base.markerXyzM[1] = a.Y, info.base.markerXyzM[2] = a.Z;
        info.rover.markerXyzM[0] = b.X, info.rover.markerXyzM[1] = b.Y, info.rover.markerXyzM[2] = b.Z;
    }
    int strategy = info.processingMode;
    if (strategy == 0) {
        if (start->GetFrequencyClass() < 1) {
            strategy = 1;
        } else {
            const double d = Distance(start->GetXyz(), end->GetXyz());
            if (d < 10000.0)
                strategy = 4;
            else if (d < 25000.0)
                strategy = 6;
            else
                strategy = m_kind == kBaselineSingleFile ? 7 : 5;
        }
        info.processingMode = strategy;
    }
    info.kinematicStrategy = strategy;
    return true;
}

bool CBaseline::GetEpochPair(int intervalMs, const tag_StaticEpoch& end, const tag_StaticEpoch& startBefore,
                             const tag_StaticEpoch& startAfter, int64_t& nextAllowedMs, tag_StaticEpoch& start) {
    // Across a gap in the base file the rover epoch pairs with the last base
    // epoch before it. A base epoch tagged a few milliseconds after the
    // rover's (receivers whose clocks drift tag their epochs off the whole
    // second) is the same epoch, not one still to come, unless the one
    // before is nearer (a base faster than 40 Hz).
    const tag_StaticEpoch* same = SameInstantOf(EpochTimeMs(end), startBefore, startAfter);
    start = same ? *same : startBefore;
    nextAllowedMs = EpochTimeMs(end) + intervalMs;
    return true;
}

void CBaseline::AddSolutionRecord(XYZ base, const KinematicEpochSolution* solution,
                                  const KinematicContext* context) {
    const int count = m_track.GetCount(1);
    CRecord* last = count > 0 ? m_track.GetRecord(1, count - 1) : nullptr;
    const double lastTime = last ? last->GetTime() : -1.0;
    if (std::abs(solution->secondOfWeek - lastTime) < kSameEpochS) {
        last->FillFromSolution(base, base, *solution);
        return;
    }
    auto* record = new CRecord(this);
    // A refused fill still keeps the epoch, with type 0 and nothing else,
    // so that the epoch counts stay those the solver reported.
    if (record->FillFromSolution(base, base, *solution)) {
        const LineEndFile* end = GetEndFile();
        double height = 0.0;
        if (end && !end->GetCollectPoints().AntennaHeightAt(record->GetWeek(), record->GetTime(), height))
            height = end->GetAntennaHeight();
        record->SetAntennaHeight(height);
        const CStation* station = GetStartFile() ? GetStartFile()->GetStation() : nullptr;
        // Without a station on the base there is nothing to reduce from.
        if ((m_kind == kBaselineTwoFiles || m_kind == kBaselineStopAndGo) && station)
            record->ApplyGeoid(station, context ? context->GetGeoidFilePath() : std::string());
    }
    if (m_export) {
        CountExported(*record);
        WriteExportRow(*record, context ? context->GetKinematicThreshold() : kDefaultKinematicThreshold);
        delete record;
        return;
    }
    m_track.Add(record);

    auto* residual = new CResidual;
    residual->SetTime(static_cast<int32_t>(std::round(solution->secondOfWeek * 1000.0)));
    int added = 0;
    for (int i = 0; i < 3; ++i)
        added += AddResidualValues(residual, solution->entryCount, solution->satelliteIds, kResidualBands[i],
                                   solution->residuals[i]);
    if (added > 0)
        AddResidual(residual);
    else
        delete residual;
}

int CBaseline::AddResidualValues(CResidual* residual, int count, const int16_t* satIds, int band,
                                 const int16_t* values) {
    int added = 0;
    count = std::min(count, kMaxEpochSatellites);
    for (int i = 0; i < count; ++i) {
        if (values[i] == kNoResidual) continue;
        const uint16_t word = SatelliteBandWord(satIds[i] & 0xFF, band);
        AddSatelliteBand(word);
        residual->Add(word, values[i]);
        ++added;
    }
    return added;
}

void CBaseline::OnSolved(LineChangeSink* sink) {
    const KinematicContext* context = m_runContext;
    m_runContext = nullptr;
    CompleteSolution(context, sink);
}

void CBaseline::CompleteSolution(const KinematicContext* context, LineChangeSink* sink) {
    // Epochs written to an export file were counted as they went out; the
    // track, empty then, would report none of them.
    if (!m_export) {
        m_track.CountByType(m_total, m_float, m_fixed, m_wideLane, m_extraWideLane, m_other);
        m_exportedCount = m_total;
    }
    const CStation* station = GetStartFile() ? GetStartFile()->GetStation() : nullptr;
    if (station) m_track.SmoothSingleEpochs(station->GetApproxPosition());
    if (m_kind != kBaselineSingleFile && m_track.GetCount(1) > 0) {
        if (m_kind == kBaselineStopAndGo)
            BuildCollectPoints(&m_points);
        else if (m_kind == kBaselineTwoFiles)
            AssignRecordsToPoints(context ? context->GetKinematicThreshold() : kDefaultKinematicThreshold, &m_points);
    }
    if (station) m_track.RecomputePositions(station->GetPosition());
    m_solved = 1;
    CloseExportFile();
    if (sink) {
        sink->UpdateAllViews(50190, this);
        sink->OnObjectChanged(this, 1, 50190);
    }
}

void CBaseline::GiveRecord(CCollectPoint& point, CRecord* record) const { point.AddRecord(record); }

namespace {

// The baseline's own track as the attaching rule walks it.
class BaselineTrackAccess final : public EpochTrackAccess {
public:
    BaselineTrackAccess(RecordTrack& track, CBaseline* owner) : m_track(track), m_owner(owner) {}
    int Count() const override { return m_track.GetCount(1); }
    CRecord* At(int index) const override { return m_track.GetRecord(1, index); }
    std::unique_ptr<CRecord> NewRecord() const override { return std::make_unique<CRecord>(m_owner); }
    void Insert(int index, std::unique_ptr<CRecord> record) override { m_track.InsertAt(index, record.release()); }

private:
    RecordTrack& m_track;
    CBaseline* m_owner;
};

}  // namespace

void CBaseline::BuildCollectPoints(CollectPointLog* points) {
    const CStation* station = GetStartFile() ? GetStartFile()->GetStation() : nullptr;
    BaselineTrackAccess track(m_track, this);
    AttachTrackEpochs(track, station ? station->GetApproxPosition() : BLH{}, *points);
}

void CBaseline::AssignRecordsToPoints(double maxRms, CollectPointLog* points) {
    for (int p = 0; p < points->GetPointCount(); ++p) {
        CCollectPoint& point = *points->GetPointAt(p);
        point.ClearRecords();
        for (int i = 0; i < m_track.GetCount(1); ++i) {
            CRecord* record = m_track.GetRecord(1, i);
            if (point.ContainsTime(record->GetWeek(), record->GetTime()) && record->GetRms() <= maxRms)
                GiveRecord(point, record);
        }
        point.UpdateMean();
    }
    points->RemoveEmptyPoints();
}

void CBaseline::CopyEndFilePoints(CollectPointLog* points) const {
    points->Clear();
    points->CopyPointsFrom(GetEndFile()->GetCollectPoints());
    // The copies start without epochs; this baseline assigns its own.
    for (int p = 0; p < points->GetPointCount(); ++p) points->GetPointAt(p)->ClearRecords();
}

bool CBaseline::EndFileHasPoints() const {
    return GetEndFile() && GetEndFile()->GetCollectPoints().GetPointCount() > 0;
}

int CBaseline::DeleteRecord(CRecord* record) {
    const int index = m_track.IndexOf(record);
    if (index < 0) return -1;
    ForgetInPoints(record);
    m_track.RemoveAt(1, index);
    return index;
}

void CBaseline::RemoveTrackRecords(int selector, const std::vector<int>& indexes) {
    for (int i : indexes)
        if (const CRecord* record = m_track.GetRecord(selector, i)) ForgetInPoints(record);
    m_track.RemoveSeveral(selector, indexes);
}

void CBaseline::ForgetAllPointRecords() {
    // The points hold epochs of the track; none may outlive it.
    for (int p = 0; p < m_points.GetPointCount(); ++p) m_points.GetPointAt(p)->ClearRecords();
}

void CBaseline::ForgetInPoints(const CRecord* record) {
    for (int p = 0; p < m_points.GetPointCount(); ++p) m_points.GetPointAt(p)->RemoveRecord(record);
}

int CBaseline::BuildDisplayIndex(const KinematicContext& context) {
    return m_track.BuildDisplayIndex(context.GetRouteDisplay(), context.GetKinematicThreshold());
}

namespace {

// A file title as one path component: separators, drive colons and control
// characters become '_'; empty, "." and ".." cannot name a file.
std::optional<std::string> SafeComponent(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::string out = name;
    for (char& c : out)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    return out;
}

}  // namespace

std::optional<std::filesystem::path> CBaseline::GetDiffFileName(const std::string& projectFolder) const {
    const auto start = SafeComponent(GetStartFileTitle());
    const auto end = SafeComponent(GetEndFileTitle());
    if (!start || !end) return std::nullopt;
    std::filesystem::path folder = std::filesystem::path(projectFolder).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();  // "/p/" names the folder "/p"
    const std::filesystem::path path = folder / (*start + "-" + *end + ".bin");
    // One sanitised component cannot climb out; the check keeps it so.
    if (path.parent_path() != folder || path.filename().string() != *start + "-" + *end + ".bin")
        return std::nullopt;
    return path;
}
