// The program's one static solver: it owns the current solver object of the
// static solver library and forwards every call with a guard, so that a
// call without a solver does nothing. Static vector runs, the kinematic
// driver's single point positions and the observation files' positioning
// runs all go through it, one at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "Basaltdll.h"
#include "obsio/ObsFileServices.h"

class CStaticSolverWrapper : public StaticSolverPort {
public:
    CStaticSolverWrapper();
    ~CStaticSolverWrapper() override;
    CStaticSolverWrapper(const CStaticSolverWrapper&) = delete;
    CStaticSolverWrapper& operator=(const CStaticSolverWrapper&) = delete;

    // Replaces the solver with a new one for the record; 1, or 0 when the
    // solver cannot be made.
    int Create(tagSOLVEINFO* info, SolveCallback callback);
    // A baseline run whose solver reports to the window of the given handle.
    int OpenForSolve(tagSOLVEINFO* info, uint32_t ownerWindow);

    // ---- the observation files' port ----
    void InitSolveInfo(tagSOLVEINFO* info) override;
    int OpenForPositioning(tagSOLVEINFO* info) override;
    void RemoveBaseline() override;
    void AddEphemeris(tag_ServerEphemeris* eph) override;
    void AddEphemerisGLO(tag_TeshGloEphemeris* eph) override;
    void SendEpochOrbit(int blockIndex, int satCount, const uint16_t* satellites,
                        const tagEpochOrbit* block) override;
    int GetSatellitePos(int satIndex, int week, double secondOfWeek, double xyz[3]) override;
    int SinglePosition(CEpoch* epoch, tag_SinglePosition* result) override;
    int SinglePositionForAnalyse(CEpoch* epoch, tag_SinglePosition* result) override;

    // ---- baseline runs ----
    void CreateSatArray(int count, const uint16_t* satIndexes);
    int AddEpoch(int mode, tag_StaticEpoch* start, tag_StaticEpoch* end);
    int AnalyseTwoEpoch(int mode, tag_StaticEpoch* start, tag_StaticEpoch* end);
    int SolveBaseline(int mode);
    int GetResult(int i, tag_ServerResult* out);
    int GetResidual(int i, tag_ServerResidual* out);
    int GetPositionError(int i, tag_ServerPosition* out);
    int GetSatelliteUsedAbstract(int satIndex);
    int GetSatelliteUsedMsg(int satIndex, uint16_t* epochIds, uint32_t* values);
    // The report of the current solver's last progress message (the library
    // hands its report out with those messages only); 0 without a solver.
    int GetBaselineReport(tag_BaselineReport* out);
    // Called by the callback with every report the solver sends.
    void KeepReport(const tag_BaselineReport& report);

    // Whether the system of the record's satellite index is switched on.
    bool AcceptsEphemeris(const tag_ServerEphemeris& eph) const;

    bool HasSolver() const { return m_solver != nullptr; }
    uint32_t GetSystemMask() const { return m_systemMask; }
    uint32_t GetOwnerWindow() const { return m_ownerWindow; }

private:
    std::unique_ptr<CBasaltdll> m_solver;
    std::unique_ptr<tag_BaselineReport> m_lastReport;
    uint32_t m_ownerWindow = 0;
    uint32_t m_systemMask = 0x80808080u;
};

// Whether the mask switches on the system of a broadcast record's satellite
// index (1-37 GPS, 141-203 BDS, 38-61 GLONASS, 71-106 Galileo); any other
// index is refused.
bool EphemerisSystemEnabled(int satIndex, uint32_t systemMask);

// The eleven signal thresholds of the record (low byte each) as the solver
// takes them: parameter 10 to 13; 0 for any other parameter.
uint32_t PackSignalThresholds(const tagSOLVEINFO& info, int parameter);

// The process-wide wrapper.
CStaticSolverWrapper& TheStaticSolver();

// The callback handed to the solver: it passes the solver's reports on to
// the owner window as WM_SOLVER_NOTIFY. The owner is the wrapper.
int StaticSolveCallback(void* owner, int kind, uintptr_t a, uintptr_t b);
