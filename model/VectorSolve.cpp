// The vector as a line: how it attaches to its two files, pairs their epochs,
// chooses the solver strategy, runs the static solve through the processing
// layer and takes the solver's outputs in.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/LineEndFile.h"
#include "model/Residual.h"
#include "model/Satellite.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"

namespace {

// Satellite indexes handed to the solver at most.
constexpr int kMaxSolverSatellites = 256;
constexpr int kMaxResidualSatellites = 60;
// Residual bands in the order the record's three flags give them.
constexpr int kResidualBands[3] = {106, 107, 108};
// The view update hint of a vector that was solved or analysed.
constexpr int kHintVectorSolved = 127;

// Strategy codes of the solver settings record.
constexpr int kStrategyAutomatic = 0;
constexpr int kStrategyShort = 1;
constexpr int kStrategyLong = 6;
constexpr int kStrategyShortSpan = 8;
constexpr int kShortSpanMinutes = 10;
constexpr double kShortBaselineM = 5000.0;

}  // namespace

// The stations are projected before they become the line's end points. An end without a file or
// station is set to null.
void CVector::UpdateScreenPos(MapTransform transform) {
    CStation* a = GetStartFile() ? GetStartFile()->GetStation() : nullptr;
    CStation* b = GetEndFile() ? GetEndFile()->GetStation() : nullptr;
    if (a) a->UpdateScreenPos(transform);
    if (b) b->UpdateScreenPos(transform);
    SetStartPoint(a);
    SetEndPoint(b);
}

// Both files must exist. When Create refuses the pair, neither the common satellites nor the end
// points are touched.
bool CVector::Attach(LineEndFile* start, LineEndFile* end, int minMinutes, double maxLengthKm,
                     CVestrelConfig* config) {
    if (!Create(start, end, minMinutes, maxLengthKm, config)) return false;
    BuildCommonSatellites(*start, *end);
    SetStartPoint(start->GetStation());
    SetEndPoint(end->GetStation());
    return true;
}

// Sets the references only: unlike Attach it checks nothing and pairs no satellites.
void CVector::SetEndsAndConfig(LineEndFile* start, LineEndFile* end, CVestrelConfig* config) {
    SetEnds(start, end);
    SetConfig(config);
}

void CVector::Solve(StaticSolveRoad* road, CVestrelDoc*, tagSOLVEINFO* info) {
    if (!road || !info) return;
    ApplyTimeWindow(road->GetTimeWindow());
    RunStaticSolve(*road, *info, StaticSolveRoad::kModeSolve);
}

// The road fills the record first, because its system mask must be set on the vector before the
// vector adds its own part. The mode is handed on to the road's run unchanged.
void CVector::RunStaticSolve(StaticSolveRoad& road, tagSOLVEINFO& info, int mode) {
    road.FillSolveInfo(info);
    SetSystemMask(info.systemMask);
    FillSolveInfo(info, GetConfig() ? GetConfig()->GetProjectFolder() : std::string());
    // Cleared before the solver opens, so a failed start leaves the vector unsolved rather than
    // with its old results. CopyResults also depends on it, since it appends to the rows.
    ClearSolution();
    if (!road.Open(info)) return;
    // The solver goes whatever the run does.
    struct Remover {
        StaticSolveRoad& road;
        ~Remover() { road.RemoveBaseline(); }
    } remover{road};
    uint16_t ids[kMaxSolverSatellites];
    const int n = GetSatelliteIds(ids, kMaxSolverSatellites);
    road.CreateSatArray(n, ids);
    road.Run(*this, info, mode);
    // Must run inside this scope: the solver is removed when the function returns, and its outputs
    // are read here.
    CopyResults(road, n);
}

void CVector::OnSolved(LineChangeSink* sink) {
    if (!sink) return;
    sink->UpdateAllViews(kHintVectorSolved, this);
    sink->OnObjectChanged(this, 1, kHintVectorSolved);
}

std::unique_ptr<CMyLine> CVector::MakeWorkCopy() const {
    auto copy = std::make_unique<CVector>();
    CopySolveStateTo(*copy);
    return copy;
}

// A line that is not a CVector is ignored and leaves this vector as it was. The rows are moved,
// not copied, and the source is cleared at the end, so the solution has one holder.
void CVector::TakeSolution(CMyLine& solved) {
    auto* vector = dynamic_cast<CVector*>(&solved);
    if (!vector) return;
    TakeLineSolution(*vector);
    std::memcpy(m_report.get(), vector->m_report.get(), sizeof(tag_BaselineReport));
    m_results = std::move(vector->m_results);
    m_positionErrors = std::move(vector->m_positionErrors);
    vector->ClearSolution();
}

void CVector::ClearSolution() {
    std::memset(m_report.get(), 0, sizeof(tag_BaselineReport));
    ClearSatelliteTracking();
    ClearResiduals();
    m_results.clear();
    m_positionErrors.clear();
}

// Both end files must be set, as they are used unchecked. A strategy already chosen in the
// settings is kept; only the automatic one is replaced.
bool CVector::FillSolveInfoFor(tagSOLVEINFO& info) {
    info.processingKind = 0;
    const LineEndFile* a = GetStartFile();
    const LineEndFile* b = GetEndFile();
    const double distance = (b->GetXyz() - a->GetXyz()).Length();
    if (info.processingMode != kStrategyAutomatic) return true;
    // A frequency class below 1 at either end decides first, then the duration, then the length.
    // 599 s is under 10 minutes and takes the short span strategy; at 600 s the length decides,
    // and exactly 5000 m already counts as long.
    if (a->GetFrequencyClass() < 1 || b->GetFrequencyClass() < 1) info.processingMode = kStrategyShort;
    else if (GetDuration() / 60 < kShortSpanMinutes) info.processingMode = kStrategyShortSpan;
    else info.processingMode = distance < kShortBaselineM ? kStrategyShort : kStrategyLong;
    return true;
}

// Looks for a start epoch at the instant of the end epoch among its two neighbours. On success the
// next epoch is allowed one interval later: 1000 ms with an interval of 1000 gives 2000. Otherwise
// start stays untouched and the next allowed time is that of the later neighbour.
bool CVector::GetEpochPair(int intervalMs, const tag_StaticEpoch& end, const tag_StaticEpoch& startBefore,
                           const tag_StaticEpoch& startAfter, int64_t& nextAllowedMs, tag_StaticEpoch& start) {
    const int64_t t = EpochTimeMs(end);
    if (const tag_StaticEpoch* same = SameInstantOf(t, startBefore, startAfter)) {
        start = *same;
        nextAllowedMs = t + intervalMs;
        return true;
    }
    nextAllowedMs = EpochTimeMs(startAfter);
    return false;
}

int CVector::CopyResults(StaticSolveResults& solver, int satelliteCount) {
    auto residual = std::make_unique<tag_ServerResidual>();
    int taken = 0;
    // The solver is read by rising index until it has no more records. The count includes records
    // without satellites, which AddResidualRecord drops, so it can exceed the number of stored
    // residuals.
    while (solver.GetResidual(taken, *residual)) {
        AddResidualRecord(*residual);
        ++taken;
    }
    SetResultRecordCount(taken);

    // The solver was given satelliteCount ids, so satellites beyond that number have no usage to
    // ask for.
    const int n = std::min(satelliteCount, GetSatelliteCount());
    for (int i = 0; i < n; ++i) {
        CSatellite* satellite = GetSatellite(i);
        // The count is asked for first because it sizes both arrays the next call writes into.
        const int m = solver.GetSatelliteUsedAbstract(satellite->GetId());
        if (m <= 0) continue;
        std::vector<uint16_t> codes(static_cast<size_t>(m));
        std::vector<uint32_t> times(static_cast<size_t>(m));
        solver.GetSatelliteUsedMsg(satellite->GetId(), codes.data(), times.data());
        satellite->AddUsage(m, codes.data(), times.data());
    }

    tag_ServerResult row{};
    for (int i = 0; solver.GetResult(i, row); ++i) m_results.push_back(row);
    tag_ServerPosition error{};
    for (int i = 0; solver.GetPositionError(i, error); ++i) m_positionErrors.push_back(error);
    return 0;
}

void CVector::AddResidualRecord(const tag_ServerResidual& record) {
    if (record.satCount == 0) return;
    // The flags, the value arrays and kResidualBands go by the same index: firstMm belongs to band
    // 106, secondMm to 107 and thirdMm to 108. The order of all three must change together.
    const uint8_t flags[3] = {record.firstPresent, record.secondPresent, record.zero72};
    const int16_t* values[3] = {record.firstMm, record.secondMm, record.thirdMm};
    auto residual = std::make_unique<CResidual>();
    residual->SetTime(record.timeMs);
    // The count is a byte of the record; its arrays hold 60.
    const int n = std::min<int>(record.satCount, kMaxResidualSatellites);
    for (int i = 0; i < n; ++i) {
        for (int b = 0; b < 3; ++b) {
            // A flag covers its band for the whole epoch, so a cleared one leaves out that band
            // for every satellite.
            if (!flags[b]) continue;
            const uint16_t word = SatelliteBandWord(record.sats[i], kResidualBands[b]);
            AddSatelliteBand(word);
            residual->Add(word, values[b][i]);
        }
    }
    // Ownership passes to the vector's residual list.
    AddResidual(residual.release());
}

void CVector::SetReport(const tag_BaselineReport& report) {
    std::memcpy(m_report.get(), &report, sizeof(tag_BaselineReport));
}

void CVector::SwapEnds() {
    ExchangeEnds();
    // The rows hold differences from the old start to the old end, which no longer fit the
    // exchanged ends.
    m_results.clear();
}
