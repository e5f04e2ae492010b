// The static baseline vector of a project: a line between two occupations
// whose relative position the static solver determines from carrier
// phases. It keeps what the solver left (the report, the solution rows, the
// per-epoch position errors, the residual series and the satellites'
// usage), reads the current solution back out, decides whether the vector
// counts as valid, and derives the precision figures that the reports and
// the network adjustment use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Basaltdll.h"
#include "core/Matrix.h"
#include "model/MyLine.h"
#include "model/StaticSolveRoad.h"
#include "model/VectorSheet.h"

class CStation;
class StaticSolveResults;

// Solution types of a vector's rows.
inline constexpr int kVectorAutomatic = 0;
inline constexpr int kVectorTripleDiff = 1;
inline constexpr int kVectorFloat = 3;
inline constexpr int kVectorFixed = 5;

// What the vector reads of the last network adjustment and of the
// document's adjustment settings.
struct AdjustmentFigures {
    double sigma0 = 0.0;        // unit-weight standard deviation
    int degreesOfFreedom = 0;
    double testFactor = 1.0;    // the document's adjustment test factor
};

// The process-wide acceptance limits of a vector's solution: a minimum
// ratio and a maximum rms (m). 1.5 and 0.15 until the document sets them.
void SetVectorAcceptance(double minRatio, double maxRms);
// "自动", "三差解", "浮动", "固定", else "未定义".
std::string VectorSolutionTypeName(int type);

// One solution as the readers hand it out.
struct VectorSolution {
    int type = 0;
    int ratioX10 = 0;
    double rms = 0.0;
    double precision3D = 0.0;
    double precisionH = 0.0;
    double precisionV = 0.0;
    double dX = 0.0, dY = 0.0, dZ = 0.0;
    double length = 0.0;
};

class CVector : public CMyLine {
    VESTREL_DECLARE_SERIAL(CVector)

public:
    CVector();
    ~CVector() override;

    // ---- reading a solution ----
    // index >= 0: that row; negative: the current solution (the first row of
    // the chosen type, else the last row). False without such a row, the
    // outputs then untouched; on success index takes the row's type.
    bool GetResultRow(int& index, int& ratioX10, double& rms, double& precision3D, double& dX, double& dY,
                      double& dZ, double& length) const;
    bool GetResultRowEx(int& index, VectorSolution& out) const;
    // Also fills cov with rms² (at least 0.001) times the row's precision matrix.
    bool GetResultRowCovariance(int& index, int& ratioX10, double& rms, double& dX, double& dY, double& dZ,
                                MATRIX& cov) const;

    // ---- acceptance ----
    bool IsAccepted() const;
    bool IsResultAccepted(int& ratioX10, double& rms, double& dX, double& dY, double& dZ, double& length) const;
    // A looser test: in automatic choice only a row that fails both limits
    // is rejected.
    bool IsResultRowAccepted(double& rms, double& dX, double& dY, double& dZ, MATRIX& cov) const;
    bool IsUsable() const;
    bool IsUsableWithKnownEnds() const;
    bool IsUsableWithKnownEnds2D() const;

    // ---- precision against the adjusted network ----
    bool GetCovariance(const AdjustmentFigures& figures, double misfit[3], double normalized[3]) const;
    void GetAdjusted2D(double& dN, double& dE, double& distance, double& sigmaN, double& sigmaE, double& sigmaH,
                       int& relativePrecision) const;
    // sigma3D is the report record's 3D sigma.
    void GetAdjusted3D(const AdjustmentFigures& figures, double d[3], double& length, double& sigma3D,
                       double misfit[3], double& lengthDifference, int& relativePrecision) const;
    void GetScreenPoints(int& x1, int& y1, int& x2, int& y2) const;

    // ---- results intake ----
    void ClearResultRows() { m_results.clear(); }
    // Takes every output of the solver: residual records, the first
    // satelliteCount satellites' usage, solution rows and position errors.
    int CopyResults(StaticSolveResults& solver, int satelliteCount);
    void AddResidualRecord(const tag_ServerResidual& record);
    void SetReport(const tag_BaselineReport& report);
    // Exchanges the ends and drops the solution rows.
    void SwapEnds();
    // The solve road of a mode (11 solve, 12 analyse).
    void RunStaticSolve(StaticSolveRoad& road, tagSOLVEINFO& info, int mode);
    // Turns the processing settings' window of the day into the walk's
    // window filter over seconds of week, on the day of the start file's
    // middle epoch, read in the display time system.
    void ApplyTimeWindow(const ProcessingTimeWindow& window);

    // ---- adjustment fields ----
    double GetVarianceFactor() const { return m_varianceFactor; }
    void SetVarianceFactor(double factor) { m_varianceFactor = factor; }
    int IsFreeAdjusted() const { return m_freeAdjusted; }
    void SetFreeAdjusted(int flag) { m_freeAdjusted = flag; }
    int Is2DAdjusted() const { return m_adjusted2D; }
    void Set2DAdjusted(int flag) { m_adjusted2D = flag; }
    // (11, 12, 13, 22, 23, 33) over latitude, longitude (rad) and height (m).
    void SetFreeCovariance(const double cov[6]);
    void SetConstrained3DCovariance(const double cov[6]);
    // (11, 12, 22) over grid north and east.
    void Set2DCovariance(const double cov[3]);
    const double* GetFreeCovariance() const { return m_freeCov; }
    const double* GetConstrained3DCovariance() const { return m_constrainedCov; }
    const double* Get2DCovariance() const { return m_cov2D; }
    double GetReservedValue() const { return m_reserved; }

    const tag_BaselineReport& GetReport() const { return *m_report; }
    const std::vector<tag_ServerResult>& GetResults() const { return m_results; }
    const std::vector<tag_ServerPosition>& GetPositionErrors() const { return m_positionErrors; }
    void AddResultRow(const tag_ServerResult& row) { m_results.push_back(row); }
    void AddPositionErrorRow(const tag_ServerPosition& row) { m_positionErrors.push_back(row); }
    uint8_t GetMapHighlight() const { return m_mapHighlight; }

    // ---- presentation ----
    // The perpendicular pixel distance (signed by side, -6..6) of a point
    // near the line; 1000 when not near. Mode -1 takes back a highlight.
    int HitTest(platform::Canvas* dc, int px, int py, int mode);
    void DrawPositionErrors(platform::Canvas* dc, const platform::Rect& rect, bool north, bool east, bool height,
                            bool spread) const;

    // ---- property sheet ----
    // The sheet's caption "基线属性" and its pages.
    void FillPropertyPages(VectorGeneralPage& general, std::vector<VectorResultPage>& results) const;
    // Takes back what the user confirmed with OK. True when the use or the
    // chosen solution type changed: the document then clears its
    // free-adjustment-done word, marks itself modified and updates its
    // views with hint 9 and this vector.
    bool ApplyGeneralPage(const VectorGeneralPage& page);

    // ---- virtual operations ----
    void Serialize(platform::Archive& ar) override;
    // The sheet (VectorSheetHandler.h): 0 cancelled, 1 confirmed, 2
    // confirmed with a new use or solution type.
    int EditProperties(CVestrelDoc* doc) override;
    int FillPropertyGrid(platform::PropertyGrid* grid) override;
    bool OnPropertyChanged(const platform::GridProperty& edited) override;
    int GetObjectType() const override;
    void DrawQualityPlot(platform::Canvas* dc, const platform::Rect& rect, int option, double& pixelsPerSecond,
                         int& startTime) override;
    // The per-epoch position errors of the solution against time: north,
    // east and height as dots (dark red, green, blue) and the rms as red
    // bars about the zero line, with guide lines at -5 cm and +5 cm; each
    // series by its switch (VectorDrawing.cpp).
    void DrawEpochErrors(platform::Canvas* dc, const platform::Rect& rect, bool north, bool east, bool height,
                         bool spread) const;
    void UpdateScreenPos(MapTransform transform) override;
    void DrawOnMap(platform::Canvas* dc, MapDrawFlags flags, bool highlight, CVestrelDoc* doc) override;
    void FillListRow(CVestrelDoc* doc, int row, platform::ListRows* list, bool rowExists) override;
    int IsDrawnFor(MapDrawFlags flags) const override;

    bool Attach(LineEndFile* start, LineEndFile* end, int minMinutes, double maxLengthKm,
                CVestrelConfig* config) override;
    void SetEndsAndConfig(LineEndFile* start, LineEndFile* end, CVestrelConfig* config) override;
    void Solve(StaticSolveRoad* road, CVestrelDoc* doc, tagSOLVEINFO* info) override;
    void OnSolved(LineChangeSink* sink) override;
    std::unique_ptr<CMyLine> MakeWorkCopy() const override;
    // Also the report, the solution rows and the position errors.
    void TakeSolution(CMyLine& solved) override;
    void ClearSolution() override;
    bool HasSolution() const override { return !m_results.empty(); }
    bool FillSolveInfoFor(tagSOLVEINFO& info) override;
    bool GetEpochPair(int intervalMs, const tag_StaticEpoch& end, const tag_StaticEpoch& startBefore,
                      const tag_StaticEpoch& startAfter, int64_t& nextAllowedMs, tag_StaticEpoch& start) override;

private:
    const tag_ServerResult* SelectRow(int index) const;
    const CStation* StartStation() const;
    const CStation* EndStation() const;
    bool EndsFixed() const;

    double m_freeCov[6] = {};
    double m_constrainedCov[6] = {};
    double m_cov2D[3] = {};
    double m_reserved = 0.0;
    double m_varianceFactor = 1.0;
    int32_t m_freeAdjusted = 0;
    int32_t m_adjusted2D = 0;
    std::unique_ptr<tag_BaselineReport> m_report;  // 68840 bytes, kept off the stack
    std::vector<tag_ServerPosition> m_positionErrors;
    std::vector<tag_ServerResult> m_results;
    uint8_t m_mapHighlight = 0;
};
