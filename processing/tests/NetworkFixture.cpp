#include "NetworkFixture.h"

#include <stdexcept>

#include "model/CollectPointLog.h"
#include "model/LineEndFile.h"
#include "model/SatelliteList.h"
#include "model/Station.h"
#include "model/Vector.h"

namespace ptest {

// A line end that only has a marker name and an observation span; the
// loop search and the closures read nothing else of it.
class MarkerEnd : public LineEndFile {
public:
    MarkerEnd(std::string marker, int first, int last) : m_marker(std::move(marker)), m_first(first), m_last(last) {}

    std::string GetFilePath() const override { return "/data/" + GetFileName(); }
    std::string GetFileName() const override { return m_marker + ".05o"; }
    std::string GetFileTitle() const override { return m_marker; }
    std::string GetMarkerName() const override { return m_marker; }
    // Every end lies on the same day, so the seconds alone decide whether two vectors were
    // observed together.
    int GetFirstDay() const override { return 9000; }
    int GetFirstSecond() const override { return m_first; }
    int GetLastSecond() const override { return m_last; }
    XYZ GetXyz() const override { return XYZ(); }
    CStation* GetStation() const override { return nullptr; }
    XYZ GetAntennaXyz() const override { return XYZ(); }
    double GetAntennaHeight() const override { return 0.0; }
    const CollectPointLog& GetCollectPoints() const override { return m_points; }
    int GetReceiverBrand() const override { return 0; }
    int GetFrequencyClass() const override { return 1; }
    const SatelliteList& GetSatelliteList() const override { return m_satellites; }
    int GetFirstEphemerisWeek() const override { return -1; }
    bool HasNavigationFile() const override { return false; }
    void CopyNavigationFilesFrom(const LineEndFile&) override {}
    bool HasPointEndingAt(double) const override { return false; }
    void FillStationInfo(tag_SolveStation&) const override {}
    bool ReadFirstEpoch(tag_StaticEpoch&) override { return false; }
    bool ReadNextEpoch(tag_StaticEpoch&) override { return false; }
    int StartPairWalk(int64_t, tag_StaticEpoch&, tag_StaticEpoch&) override { return 1; }
    int ReadNextEpochs(int64_t, tag_StaticEpoch&, tag_StaticEpoch&) override { return 1; }
    void SubtractGlonassBias(tag_StaticEpoch&) const override {}
    void CompactEpoch(tag_StaticEpoch&) const override {}

private:
    std::string m_marker;
    int m_first, m_last;
    SatelliteList m_satellites;
    CollectPointLog m_points;
};

COORDSYS_PARAM Wgs84System() {
    COORDSYS_PARAM p;
    // Both semi-major axes get the same value in metres, and the scale of 1 leaves lengths
    // unchanged.
    p.a = p.projectionA = 6378137.0;
    p.f = 1.0 / 298.2572235634;
    p.scale = 1.0;
    return p;
}

TestNetwork::TestNetwork() = default;

TestNetwork::~TestNetwork() {
    // Members would be destroyed in reverse order, m_ends before the sets. Emptying the sets here
    // first means no vector outlives the line ends it was created from.
    vectors.DeleteAll();
    stations.DeleteAll();
}

CStation* TestNetwork::AddStation(const std::string& name) {
    auto* s = new CStation;
    s->SetName(name);
    stations.Add(s);
    return s;
}

CVector* TestNetwork::AddVector(const std::string& from, const std::string& to, int firstSecond, int lastSecond,
                                double dX, double dY, double dZ, bool withResult, int ratioX10, double rms,
                                const std::array<double, 6>& cofactors) {
    // A marker used by several vectors gets a new end each time, since the window belongs to the
    // vector. Held by unique_ptr, the ends keep their addresses when m_ends grows.
    m_ends.push_back(std::make_unique<MarkerEnd>(from, firstSecond, lastSecond));
    LineEndFile* start = m_ends.back().get();
    m_ends.push_back(std::make_unique<MarkerEnd>(to, firstSecond, lastSecond));
    LineEndFile* end = m_ends.back().get();
    auto* v = new CVector;
    if (!v->Create(start, end, 0, 1e9, nullptr)) {
        // No set owns the vector yet, so it is deleted here. Throwing stops the test at the faulty
        // setup instead of letting it go on with a null pointer.
        delete v;
        throw std::logic_error("test vector not formed: " + from + "-" + to);
    }
    if (withResult) {
        // Zero-initialised, so fields not set below hold 0. Without a result no row is added, and
        // the components, ratio, rms and cofactors passed in are ignored.
        tag_ServerResult row{};
        row.solutionType = 5;
        row.ratioX10 = ratioX10;
        row.rmsM = rms;
        row.dXyzM[0] = dX;
        row.dXyzM[1] = dY;
        row.dXyzM[2] = dZ;
        // The cofactors come in the order XX, YY, ZZ, XY, YZ, XZ; the default 1, 1, 1, 0, 0, 0
        // means equal weight and no correlation.
        row.varXyz[0] = cofactors[0];
        row.varXyz[1] = cofactors[1];
        row.varXyz[2] = cofactors[2];
        row.covXY = cofactors[3];
        row.covYZ = cofactors[4];
        row.covXZ = cofactors[5];
        v->AddResultRow(row);
    }
    v->SetSelected(1);
    vectors.Add(v);
    return v;
}

// Useful after a loop search, which leaves the vectors unselected.
void TestNetwork::SelectAllVectors(int selected) {
    for (int i = 0; i < vectors.GetCount(); ++i) vectors.GetAt(i)->SetSelected(selected);
}

}  // namespace ptest
