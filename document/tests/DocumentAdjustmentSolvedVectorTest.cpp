// The network adjustment command on a vector the static solver has just
// solved (the GEONET pair, imported and processed headless): the solver's
// own covariance, far below a square metre, and smaller still under the
// project's covariance scale, must not make the held network look singular. Held in 3D at 3040, 0759 lands at 3040 plus the solved
// vector; held by a height alone the network has no datum and the command
// reports E0030.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/MessageBox.h"
#include "core/Matrix.h"
#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "platform/ui/MessageBoxHandler.h"
#include "processing/BlProcessConfig.h"
#include "processing/Geodetic.h"

namespace fs = std::filesystem;

namespace {

class SolvedVectorAdjustment : public doctest::ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_previousSystem = GetCoordinateSystem();
        m_previousHandler = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            shown.push_back(r.text);
            return platform::kMessageBoxOk;
        });
        NewProject(doc, m_project / "solved.vtj");
        doctest::RecordingProgress progress;
        Import(doc, {Pair("07590920.05o"), Pair("30400920.05o")}, progress);
        ASSERT_EQ(doc.GetVectorCount(), 1);
        CBlProcessConfig& settings = *doc.GetBlProcessConfig();
        settings.sampleIntervalMs = 30000;
        settings.elevationMaskDeg = 15;
        doc.OnProcessStatic();
        vector = doc.GetVector(0);
        int row = -1, ratioX10 = 0;
        double rms = 0;
        ASSERT_TRUE(vector->GetResultRowCovariance(row, ratioX10, rms, solved.X, solved.Y, solved.Z, covariance));
        ASSERT_EQ(row, 5) << "a fixed solution";
        // The vector as it runs from 3040 to 0759.
        if (vector->GetStartMarkerName() != "3040") solved = XYZ(-solved.X, -solved.Y, -solved.Z);
        doc.SetAdjustmentSwitches(true, false, false);
        shown.clear();
    }
    void TearDown() override {
        platform::SetMessageBoxHandler(m_previousHandler);
        SetCoordinateSystem(m_previousSystem);
        ScenarioTest::TearDown();
    }

    // 3040 held at rnx2rtkp's position of it, by the known kind given.
    void Hold3040(int kind) {
        SetCoordinateSystem(doc.GetGeodetic()->GetWgs84CoordSys());
        const BLH p(doctest::kRtklibBase);
        CStation* s = doc.FindStationByName("3040");
        s->SetKnownRecord(kind, p.B, 0.0, p.L, 0.0, p.H, 0.0);
        s->SetKnownActive(1);
    }
    XYZ Constrained(const char* name) {
        CStation* s = doc.FindStationByName(name);
        const int active = s->HasKnown();
        s->SetKnownActive(0);  // the adjusted position, not the known one
        BLH p;
        double errors[3], rms;
        s->GetGeodetic(1, p, errors, rms);
        s->SetKnownActive(active);
        SetCoordinateSystem(doc.GetGeodetic()->GetWgs84CoordSys());
        return XYZ().FromBLH(p);
    }

    CVestrelDoc doc;
    CVector* vector = nullptr;
    XYZ solved;
    MATRIX covariance{3, 3};
    std::vector<std::string> shown;

private:
    COORDSYS_PARAM m_previousSystem;
    platform::MessageBoxHandler m_previousHandler;
};

TEST_F(SolvedVectorAdjustment, HeldIn3DTheSolvedVectorPlacesThePeerAtEveryCovarianceScale) {
    // The solver's covariance of this hour of data is some 1e-5 m²; the
    // project's covariance scale of 0.01 brings it to 1e-9 m², what longer
    // sessions give.
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(covariance[i][i], 0.0);
        EXPECT_LT(covariance[i][i], 1e-4) << "the solver's variance of component " << i;
    }
    Hold3040(kKnownBLH);
    for (double scale : {1.0, 0.01}) {
        SCOPED_TRACE("covariance scale " + std::to_string(scale));
        shown.clear();
        doc.SetCovarianceScale(scale);
        doc.OnNetworkAdjustment(nullptr);
        ASSERT_EQ(shown.size(), 1u) << shown.back();  // the question alone, no error
        const CGeodetic& g = *doc.GetGeodetic();
        EXPECT_EQ(g.freeDone, 1);
        EXPECT_EQ(g.done3D, 1);
        // One vector, one station held: the peer lies at the held point
        // plus the observed vector, and the held station on its known point.
        const XYZ peer = Constrained("0759"), base = Constrained("3040");
        EXPECT_NEAR(base.X, doctest::kRtklibBase.X, 1e-4);
        EXPECT_NEAR(base.Y, doctest::kRtklibBase.Y, 1e-4);
        EXPECT_NEAR(base.Z, doctest::kRtklibBase.Z, 1e-4);
        EXPECT_NEAR(peer.X, doctest::kRtklibBase.X + solved.X, 1e-4);
        EXPECT_NEAR(peer.Y, doctest::kRtklibBase.Y + solved.Y, 1e-4);
        EXPECT_NEAR(peer.Z, doctest::kRtklibBase.Z + solved.Z, 1e-4);
        // And within centimetres of rnx2rtkp's own position of 0759.
        EXPECT_NEAR(peer.X, doctest::kRtklibPeer.X, 0.03);
        EXPECT_NEAR(peer.Y, doctest::kRtklibPeer.Y, 0.03);
        EXPECT_NEAR(peer.Z, doctest::kRtklibPeer.Z, 0.03);
    }
}

TEST_F(SolvedVectorAdjustment, AHeightAloneGivesNoDatumAndTheCommandSaysE0030) {
    Hold3040(kKnownHeight);
    doc.OnNetworkAdjustment(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.back(), "E0030: 网平差失败!");
    EXPECT_EQ(doc.GetGeodetic()->freeDone, 1);
    EXPECT_EQ(doc.GetGeodetic()->done3D, 0);
}

}  // namespace
