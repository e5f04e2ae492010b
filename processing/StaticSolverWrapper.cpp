/*
 * Stands between the program and one solver object, keeping beside it the system mask, the owner
 * window and a copy of the last report. Both ways of opening set the run flags and the mask, then
 * have Create destroy the old object and set up a new one. Ephemerides, satellites and epochs must
 * therefore follow the open, and results must be read before the next one. Reports travel the
 * other way: the library calls StaticSolveCallback, which stores a report block and forwards
 * messages to the owner window.
 */
#include "processing/StaticSolverWrapper.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "core/Satellites.h"
#include "model/Epoch.h"
#include "processing/BlProcessConfig.h"
#include "processing/SolverNotify.h"

namespace {

// Run flags of the record: a baseline solve, a point-positioning run.
constexpr int32_t kRunFlagsSolve = 0x800002;
constexpr int32_t kRunFlagsPositioning = 1;
constexpr int32_t kMaxPositioningEpochs = 9999;
constexpr int32_t kSecondsPerDay = 86400;
// The two single point calls answer this without a solver, where the other guarded calls that
// return a number answer 0.
constexpr int kNoSolverPosition = -2010;
// The single point position type the library computes for the program.
constexpr uint16_t kSinglePositionType = 5;

// Solver parameters set at every open.
constexpr uint16_t kParamSystemMask = 8;
// These ids must stay consecutive: Create loops from the first to the last, and
// PackSignalThresholds subtracts the first to find its group.
constexpr uint16_t kParamThresholds0 = 10;
constexpr uint16_t kParamThresholds3 = 13;

constexpr int kFirstBds = 141;
constexpr int kLastBds = 203;
constexpr int kFirstGlonass = 38;
constexpr int kLastGlonass = 61;

// BDS carriers (Hz) of the strategies that solve on other BDS signals.
constexpr int kB1c = 1575420000;
constexpr int kB2a = 1176450000;
constexpr int kB2b = 1207140000;
constexpr int kB3 = 1268520000;

// What the library is given to copy: it copies the record whole, while the
// processing dialog's thread may set the cancel word of the run's record
// at any time. That word is read as the dialog writes it, the rest byte for
// byte.
std::unique_ptr<tagSOLVEINFO> CopyForTheLibrary(tagSOLVEINFO& info) {
    auto copy = std::make_unique<tagSOLVEINFO>();
    constexpr size_t kWordAt = offsetof(tagSOLVEINFO, cancelWord);
    constexpr size_t kAfterWord = kWordAt + sizeof info.cancelWord;
    const auto* from = reinterpret_cast<const unsigned char*>(&info);
    auto* to = reinterpret_cast<unsigned char*>(copy.get());
    // Two copies step around the cancel word, because one plain copy of the whole record would
    // race with the dialog's write to it.
    std::memcpy(to, from, kWordAt);
    std::memcpy(to + kAfterWord, from + kAfterWord, sizeof info - kAfterWord);
    copy->cancelWord = std::atomic_ref<int32_t>(info.cancelWord).load();
    return copy;
}

}  // namespace

uint32_t PackSignalThresholds(const tagSOLVEINFO& info, int parameter) {
    // Parameters 10 to 13 take thresholds 0-2, 3-5, 6-7 and 8-10.
    static constexpr int kFirst[4] = {0, 3, 6, 8};
    // Parameter 12, for example, is group 2: it starts at threshold 6 and takes two, 6 and 7.
    static constexpr int kCount[4] = {3, 3, 2, 3};
    const int group = parameter - kParamThresholds0;
    if (group < 0 || group > 3) return 0;
    uint32_t packed = 0;
    // The first threshold lands in the lowest byte: 30, 35 and 40 pack to 0x28231E. Masking before
    // the shift keeps a negative or larger value out of its neighbour's byte.
    for (int i = 0; i < kCount[group]; ++i)
        packed |= (static_cast<uint32_t>(info.signalThresholds[kFirst[group] + i]) & 0xFFu) << (8 * i);
    return packed;
}

CStaticSolverWrapper::CStaticSolverWrapper() = default;
CStaticSolverWrapper::~CStaticSolverWrapper() = default;

// Built on the first call and the same object ever after, so an open by one user replaces the
// solver of another.
CStaticSolverWrapper& TheStaticSolver() {
    static CStaticSolverWrapper wrapper;
    return wrapper;
}

// The old solver goes before the new one is made, and its report with it, so a report read after
// this cannot come from an earlier run. If the allocation fails, the wrapper stays without a
// solver and the forwarding calls fall back to their guards.
int CStaticSolverWrapper::Create(tagSOLVEINFO* info, SolveCallback callback) {
    m_solver.reset();
    m_lastReport.reset();
    m_solver.reset(new (std::nothrow) CBasaltdll());
    if (!m_solver) return 0;
    // The copy lives only until this statement ends. The wrapper's own address goes along as the
    // owner that the callback gets back.
    m_solver->CreateBaseline(this, CopyForTheLibrary(*info).get(), callback);
    m_solver->SolveBaseline(1, nullptr);
    m_solver->SetParameter(kParamSystemMask, info->systemMask);
    // The first two carriers must match the signals that ExchangeBdsSignalSlots moves into an
    // epoch's first two slots. Other strategies set no carriers here.
    if (info->processingMode == kStrategyB1cB2a) {
        for (int sat = kFirstBds; sat <= kLastBds; ++sat) m_solver->SetStaticFreq(sat, kB1c, kB2a, kB2b);
    } else if (info->processingMode == kStrategyB1aB3a) {
        for (int sat = kFirstBds; sat <= kLastBds; ++sat) m_solver->SetStaticFreq(sat, kB1c, kB3, kB3);
    }
    for (uint16_t id = kParamThresholds0; id <= kParamThresholds3; ++id)
        m_solver->SetParameter(id, PackSignalThresholds(*info, id));
    return 1;
}

// Writes the run flags into the caller's record before Create copies it. The window is stored
// first too, so a message sent during the open already finds it.
int CStaticSolverWrapper::OpenForSolve(tagSOLVEINFO* info, uint32_t ownerWindow) {
    m_ownerWindow = ownerWindow;
    m_systemMask = info->systemMask;
    info->runFlags = kRunFlagsSolve;
    return Create(info, &StaticSolveCallback);
}

// Clearing comes first, as it would wipe the defaults set after it; fields not named here stay
// zero.
void CStaticSolverWrapper::InitSolveInfo(tagSOLVEINFO* info) {
    std::memset(info, 0, sizeof *info);
    info->maxEpochs = kMaxPositioningEpochs;
    info->sampleIntervalMs = 1000;
    info->baseFileKind = 1;
    info->roverFileKind = 1;
    info->leapSeconds = SatFrequencyTable::Instance().LeapSeconds();
    info->systemMask = 0x80808080u;
}

int CStaticSolverWrapper::OpenForPositioning(tagSOLVEINFO* info) {
    m_systemMask = info->systemMask;
    info->runFlags = kRunFlagsPositioning;
    // A limit out of range falls back to the default, not to the nearest bound: 90000 becomes
    // 9999, while 0 and 86400 stand.
    if (info->maxEpochs < 0 || info->maxEpochs > kSecondsPerDay) info->maxEpochs = kMaxPositioningEpochs;
    // Without a callback this run delivers no reports, so GetBaselineReport gives zeros after it.
    return Create(info, nullptr);
}

// The solver object and the kept report stay; only Create replaces them.
void CStaticSolverWrapper::RemoveBaseline() {
    if (m_solver) m_solver->RemoveBaseline();
}

bool EphemerisSystemEnabled(int satIndex, uint32_t systemMask) {
    // Stays zero for an index in no range, such as 65, so the last test fails whatever the mask.
    uint32_t bit = 0;
    if (satIndex >= 1 && satIndex <= 37) bit = kSystemBitGps;
    else if (satIndex >= kFirstBds && satIndex <= kLastBds) bit = kSystemBitBds;
    else if (satIndex >= kFirstGlonass && satIndex <= kLastGlonass) bit = kSystemBitGlonass;
    else if (satIndex >= 71 && satIndex <= 106) bit = kSystemBitGalileo;
    return (systemMask & bit) != 0;
}

bool CStaticSolverWrapper::AcceptsEphemeris(const tag_ServerEphemeris& eph) const {
    return EphemerisSystemEnabled(eph.satIndex, m_systemMask);
}

// Drops a record silently when it is marked unhealthy or its system is off. The mask is that of
// the latest open.
void CStaticSolverWrapper::AddEphemeris(tag_ServerEphemeris* eph) {
    if (m_solver && eph->health == 0 && AcceptsEphemeris(*eph)) m_solver->AddEphemeris(eph);
}

// The index range is tested before the mask bit, so a record with another system's index is
// dropped even when GLONASS is on.
void CStaticSolverWrapper::AddEphemerisGLO(tag_TeshGloEphemeris* eph) {
    if (!m_solver || eph->health != 0) return;
    if (eph->satIndex < kFirstGlonass || eph->satIndex > kLastGlonass) return;
    if (m_systemMask & kSystemBitGlonass) m_solver->AddEphemerisGLO(eph);
}

void CStaticSolverWrapper::SendEpochOrbit(int blockIndex, int satCount, const uint16_t* satellites,
                                          const tagEpochOrbit* block) {
    if (m_solver) m_solver->SendEpochOrbit(blockIndex, static_cast<uint16_t>(satCount), satellites, block);
}

// The week is ignored: the library gets the second of week alone. The index is narrowed to 8 bits,
// which holds the highest BDS index, 203.
int CStaticSolverWrapper::GetSatellitePos(int satIndex, int, double secondOfWeek, double xyz[3]) {
    if (!m_solver) return 0;
    return m_solver->GetSatellitePos(static_cast<uint8_t>(satIndex), secondOfWeek, &xyz[0], &xyz[1], &xyz[2]);
}

// Clears the status in the caller's own epoch before the library sees it, so nothing from an
// earlier pass is carried in.
int CStaticSolverWrapper::SinglePosition(CEpoch* epoch, tag_SinglePosition* result) {
    if (!m_solver) return kNoSolverPosition;
    epoch->Record().status64 = 0;
    return m_solver->SinglePosition(kSinglePositionType, &epoch->Record(), result);
}

int CStaticSolverWrapper::SinglePositionForAnalyse(CEpoch* epoch, tag_SinglePosition* result) {
    if (!m_solver) return kNoSolverPosition;
    epoch->Record().status64 = 0;
    return m_solver->SinglePositionForAnalyse(kSinglePositionType, &epoch->Record(), result);
}

void CStaticSolverWrapper::CreateSatArray(int count, const uint16_t* satIndexes) {
    if (m_solver) m_solver->CreateSatArray(static_cast<uint16_t>(count), satIndexes);
}

// Without a solver each pair gives 0, which leaves the epoch count in FeedEpochs where it was.
int CStaticSolverWrapper::AddEpoch(int mode, tag_StaticEpoch* start, tag_StaticEpoch* end) {
    return m_solver ? m_solver->AddEpoch(static_cast<uint16_t>(mode), start, end) : 0;
}

int CStaticSolverWrapper::AnalyseTwoEpoch(int mode, tag_StaticEpoch* start, tag_StaticEpoch* end) {
    return m_solver ? m_solver->AnalyseTwoEpoch(static_cast<uint16_t>(mode), start, end) : 0;
}

int CStaticSolverWrapper::SolveBaseline(int mode) {
    return m_solver ? m_solver->SolveBaseline(static_cast<uint16_t>(mode), nullptr) : 0;
}

// Callers read rows from 0 until the answer is not 1, so the 0 given without a solver ends such a
// loop at once.
int CStaticSolverWrapper::GetResult(int i, tag_ServerResult* out) {
    return m_solver ? m_solver->GetResult(i, out) : 0;
}

int CStaticSolverWrapper::GetResidual(int i, tag_ServerResidual* out) {
    return m_solver ? m_solver->GetResidual(i, out) : 0;
}

int CStaticSolverWrapper::GetPositionError(int i, tag_ServerPosition* out) {
    return m_solver ? m_solver->GetPositionError(i, out) : 0;
}

int CStaticSolverWrapper::GetSatelliteUsedAbstract(int satIndex) {
    return m_solver ? m_solver->GetSatelliteUsedAbstract(satIndex) : 0;
}

int CStaticSolverWrapper::GetSatelliteUsedMsg(int satIndex, uint16_t* epochIds, uint32_t* values) {
    return m_solver ? m_solver->GetSatelliteUsedMsg(satIndex, epochIds, values) : 0;
}

// A 1 does not mean that a report has come: before the first one the record is filled with zeros.
int CStaticSolverWrapper::GetBaselineReport(tag_BaselineReport* out) {
    if (!m_solver || !out) return 0;
    if (m_lastReport)
        std::memcpy(out, m_lastReport.get(), sizeof *out);
    else
        std::memset(out, 0, sizeof *out);
    return 1;
}

// The buffer is allocated once and then overwritten. A failed allocation drops the report instead
// of throwing through the library's callback.
void CStaticSolverWrapper::KeepReport(const tag_BaselineReport& report) {
    if (!m_lastReport) m_lastReport.reset(new (std::nothrow) tag_BaselineReport);
    if (m_lastReport) std::memcpy(m_lastReport.get(), &report, sizeof report);
}

int StaticSolveCallback(void* owner, int kind, uintptr_t a, uintptr_t b) {
    auto* wrapper = static_cast<CStaticSolverWrapper*>(owner);
    if (!wrapper) return 0;
    // Kept before the window is looked up, so the report is stored even when no window is found.
    // For kind 3, a is the message code and b its parameter.
    if (kind == 3 && a == kNotifyReportBlock && b) wrapper->KeepReport(*reinterpret_cast<const tag_BaselineReport*>(b));
    platform::MessageTarget* target = notify_targets::Find(wrapper->GetOwnerWindow());
    if (!target) return 0;
    switch (kind) {
    case 1: target->Send(kWmSolverNotify, kNotifySolverText, static_cast<intptr_t>(a)); break;
    case 2: target->Send(kWmSolverNotify, kNotifySolverError, static_cast<intptr_t>(a)); break;
    case 3: target->Send(kWmSolverNotify, a, static_cast<intptr_t>(b)); break;
    default: break;
    }
    return 0;
}
