#include "SolutionOutput.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "GroundMark.h"
#include "StaticSolve.h"
#include "XVectorSolve.h"
#include "Truncation.h"

namespace basalt {
namespace {

int16_t ResidualMm(double metres)
{
    const int32_t mm = TruncToInt32(metres * 1000.0);
    return int16_t(mm < -30000 ? -30000 : mm > 30000 ? 30000 : mm);
}

bool Present(double v) { return std::fabs(v) > 1e-20; }

}  // namespace

std::unique_ptr<tag_ServerResidual> NewResidualRecord(double epochTimeS)
{
    std::unique_ptr<tag_ServerResidual> record(new (std::nothrow) tag_ServerResidual{});
    if (!record) return record;
    record->recordSize = kResidualRecordSize;
    record->timeMs = TruncToInt32(epochTimeS * 1000.0 + 0.1);
    for (int k = 0; k < kResidualSatCapacity; ++k) {
        record->firstMm[k] = kResidualAbsent;
        record->secondMm[k] = kResidualAbsent;
        record->thirdMm[k] = kResidualAbsent;
    }
    return record;
}

bool AddResidualMarks(tag_ServerResidual& record, int sat, double firstM, double secondM)
{
    if (!Present(firstM) && !Present(secondM)) return false;
    const int j = record.satCount;
    if (j >= kResidualSatCapacity) return false;
    record.sats[j] = uint8_t(sat & 0xFF);
    record.hasResiduals = 4;
    if (Present(firstM)) {
        record.firstPresent = 1;
        record.firstMm[j] = ResidualMm(firstM);
    }
    if (Present(secondM)) {
        record.secondPresent = 1;
        record.secondMm[j] = ResidualMm(secondM);
    }
    record.satCount = uint8_t(j + 1);
    return true;
}

void CStaticSolve::AddResultRow(int type, double baseAntennaHeight, double roverAntennaHeight, double baseX,
                                double baseY, double baseZ, double roverX, double roverY, double roverZ,
                                double ratio, double sigma, int iterations, int rejectedShare,
                                const MATRIX& covariance)
{
    if (covariance.Rows() < 3 || covariance.Cols() < 3) throw kMatrixSizeError;
    const GroundMark base = GroundMarkOf({baseX, baseY, baseZ}, baseAntennaHeight);
    const GroundMark rover = GroundMarkOf({roverX, roverY, roverZ}, roverAntennaHeight);
    tag_ServerResult row{};   // the bytes the solver gives no value stay 0
    row.solutionType = type;
    row.ratioX10 = TruncToInt32(ratio * 10.0);
    row.rejectedPct = rejectedShare;
    row.iterations = iterations;
    row.roverLatRad = rover.blh.lat;
    row.roverLonRad = rover.blh.lon;
    row.roverHeightM = rover.blh.h;
    row.rmsM = sigma;
    row.dXyzM[0] = rover.xyz.x - base.xyz.x;
    row.dXyzM[1] = rover.xyz.y - base.xyz.y;
    row.dXyzM[2] = rover.xyz.z - base.xyz.z;
    row.varXyz[0] = covariance[0][0];
    row.varXyz[1] = covariance[1][1];
    row.varXyz[2] = covariance[2][2];
    row.covXY = covariance[0][1];
    row.covYZ = covariance[1][2];
    row.covXZ = covariance[0][2];
    AddResult(row);
}

void SatelliteGroup::AddResidualRecords(CStaticSolve& results, int epochCount, XVectorSolve& solver)
{
    for (int e = 0; e < epochCount; ++e) {
        std::unique_ptr<tag_ServerResidual> record = NewResidualRecord(solver.EpochTime(e));
        if (!record) return;   // out of memory: the records built so far stay
        for (int i = 0; i < usableCount && i < Size(); ++i) {
            const CDimension& arc = *arcs[size_t(i)];
            if (e < arc.firstEpoch || e > arc.lastEpoch) continue;
            if (arc.ring.markStart < 0 && arc.ring.markEnd < 0) continue;
            double m0 = 0.0, m1 = 0.0, m2 = 0.0;
            if (!arc.ring.MarksAt(e, &m0, &m1, &m2)) continue;
            if (record->satCount >= kResidualSatCapacity) break;
            AddResidualMarks(*record, arc.sat, m0, m1);
        }
        if (record->satCount == 0) continue;
        try {
            results.residuals.push_back(std::move(record));
        } catch (const std::bad_alloc&) {
            return;
        }
    }
}

}  // namespace basalt
