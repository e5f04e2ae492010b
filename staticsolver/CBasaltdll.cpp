// The exported facade: checks each call, then forwards it to the solver.
#include "Basaltdll.h"

#include "SolutionPassesImpl.h"
#include "SolverCallback.h"
#include "XVectorSolve.h"

using basalt::XVectorSolve;

namespace {

// Codes the exports return.
constexpr int kErrNoSinglePosition = -7004;   // SolveBaseline type 5

// Call types.
constexpr uint16_t kTypeStart = 1;
constexpr uint16_t kTypeSinglePosition = 5;
constexpr uint16_t kTypeSolve = 11;
constexpr uint16_t kTypeRelease = 12;

}  // namespace

CBasaltdll::~CBasaltdll() { delete m_solver; }

bool CBasaltdll::CreateBaseline(void* owner, const tagSOLVEINFO* info, SolveCallback cb)
{
    if (!info) return false;
    // A second call replaces the baseline instead of leaking the first.
    delete m_solver;
    m_solver = XVectorSolve::Create(*info, owner);
    if (!m_solver) return false;
    basalt::SetSolveCallback(cb);
    return true;
}

int CBasaltdll::RemoveBaseline()
{
    if (!m_solver) return 0;
    delete m_solver;
    m_solver = nullptr;
    return 1;
}

int CBasaltdll::SolveBaseline(uint16_t type, tag_StaticEpoch* /*epoch*/)
{
    if (!m_solver) return 0;
    switch (type) {
    case kTypeSinglePosition: return kErrNoSinglePosition;
    case kTypeSolve: {
        // The caller learns the outcome from the report, the result rows and the callback.
        basalt::SolverPasses passes(*m_solver);
        m_solver->RunSolution(passes);
        m_solver->FreeWork();
        return 0;
    }
    case kTypeRelease: return m_solver->FreeWork();
    case kTypeStart: return m_solver->StartBaseline(m_solver->settings.base, m_solver->settings.rover);
    default: return 0;
    }
}

int32_t CBasaltdll::SetParameter(uint16_t id, uint32_t value)
{
    return m_solver ? m_solver->SetParameter(id, value) : 0;
}

int32_t CBasaltdll::GetParameter(uint16_t /*id*/) { return 0; }

int CBasaltdll::SetStaticFreq(int sat, int f1Hz, int f2Hz, int f3Hz)
{
    return m_solver ? m_solver->SetStaticFreq(sat, f1Hz, f2Hz, f3Hz) : 0;
}

int CBasaltdll::CreateSatArray(uint16_t n, const uint16_t* sats)
{
    return m_solver ? m_solver->CreateSatArray(n, sats) : 0;
}

int CBasaltdll::AddEphemeris(const tag_ServerEphemeris* eph)
{
    return (m_solver && eph) ? m_solver->AddBroadcastEphemeris(*eph) : 0;
}

int CBasaltdll::AddEphemerisGLO(const tag_TeshGloEphemeris* eph)
{
    return (m_solver && eph) ? m_solver->AddGlonassEphemeris(*eph) : 0;
}

int CBasaltdll::SendEpochOrbit(int32_t index, uint16_t n, const uint16_t* sats, const tagEpochOrbit* block)
{
    // A block or list beyond the store's capacity is refused before it is read.
    return m_solver ? m_solver->SendEpochOrbit(index, n, sats, block) : 0;
}

int CBasaltdll::AddEpoch(uint16_t type, tag_StaticEpoch* base, tag_StaticEpoch* rover)
{
    if (!m_solver) return 0;
    return m_solver->AddEpochPair(type, base, rover);
}

int CBasaltdll::AddEpochDiff(uint16_t type, tag_StaticEpoch* epoch)
{
    if (!m_solver) return 0;
    return m_solver->AddDifferencedEpoch(type, epoch);
}

int CBasaltdll::AnalyseTwoEpoch(uint16_t type, tag_StaticEpoch* first, tag_StaticEpoch* second)
{
    if (!m_solver) return 0;
    return m_solver->AnalyseEpochPair(type, first, second);
}

int CBasaltdll::SinglePosition(uint16_t type, tag_StaticEpoch* epoch, tag_SinglePosition* out)
{
    if (!m_solver || type != kTypeSinglePosition || !epoch || !out) return 0;
    return m_solver->SinglePosition(*epoch, *out);
}

int CBasaltdll::SinglePositionForAnalyse(uint16_t type, tag_StaticEpoch* epoch, tag_SinglePosition* out)
{
    if (!m_solver || type != kTypeSinglePosition || !epoch || !out) return 0;
    return m_solver->SinglePositionForAnalyse(*epoch, *out);
}

int CBasaltdll::GetResult(int i, tag_ServerResult* out) { return m_solver ? m_solver->GetResult(i, out) : 0; }

int CBasaltdll::GetResidual(int i, tag_ServerResidual* out)
{
    return m_solver ? m_solver->GetResidual(i, out) : 0;
}

int CBasaltdll::GetResidualAbstract(int i) { return m_solver ? m_solver->GetResidualAbstract(i) : 0; }

int CBasaltdll::GetPositionError(int i, tag_ServerPosition* out)
{
    return m_solver ? m_solver->GetPositionError(i, out) : 0;
}

int CBasaltdll::GetSatelliteUsedAbstract(int sat) { return m_solver ? m_solver->GetSatelliteUsedAbstract(sat) : 0; }

int CBasaltdll::GetSatelliteUsedMsg(int sat, uint16_t* codes, uint32_t* values)
{
    return m_solver ? m_solver->GetSatelliteUsedMsg(sat, codes, values) : 0;
}

int CBasaltdll::GetSatellitePos(uint8_t sat, double t, double* x, double* y, double* z)
{
    return m_solver ? m_solver->GetSatellitePos(sat, t, x, y, z) : 0;
}

int CBasaltdll::GetBaselineReport(tag_BaselineReport* /*out*/) { return m_solver ? 1 : 0; }
