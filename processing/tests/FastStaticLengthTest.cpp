// Fast static, the two-carrier short-baseline mode, where the solver's own
// automatic choice takes it: under 10 km between the stations' marks. The
// GEONET pair's minutes 40 to 50, cut by the program's own cut, are the
// session: the ionosphere-parameter method leaves it float (ratio 1.3) and
// fast static fixes it within 5 mm of the hour, its fixed rover 20 cm from
// a float of both carriers that is judged as one carrier's. With the rover's
// mark moved along the baseline to 9.9 km and to 10.1 km from the base's,
// the data stay those of the 3.3 km pair (the solver takes the rover from
// the first epoch's code solution), and only the length decides: the
// automatic strategy tries fast static again at 9.9 km and not at 10.1 km,
// and fast static's fix of two carriers is judged as one carrier's at 9.9 km
// and as two at 10.1 km, which refuses it.
//
// The retry is part of the automatic strategy's solve: the session fixed
// once and solved again, stopped by the user while the solver solves the
// first method (it runs to its end), at the retry's word or among the
// retry's epochs, keeps the fix it had and the pane says so. (A stop before
// the retry left the line the first method's float, its fix gone.)
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "model/Vector.h"
#include "obsio/FileGNSS.h"
#include "obsio/ObsFile.h"
#include "obsio/ObsFileCut.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/TestData.h"
#include "processing/BlProcessConfig.h"
#include "processing/RouteSolveController.h"
#include "processing/SolverNotify.h"
#include "processing/StaticProcessingRoad.h"
#include "processing/StaticSolverWrapper.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/RoadSolveSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTypeFixed = 5;
constexpr int kTypeFloat = 3;
constexpr const char* kRetryLine = "自动组合改用快速静态方法";
constexpr const char* kChiSquareLine = "卡方检验";

struct Outcome {
    int type = 0;
    double ratio = 0.0;
    XYZ vector;
    XYZ markOffset;   // the rover's own mark from the moved one
    std::vector<std::string> log;

    bool Says(const char* text) const {
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// The fifth of six pieces of each file of the pair, cut in `folder`, with
// its station's navigation file beside it.
std::vector<fs::path> CutSession(const fs::path& folder) {
    const fs::path data = vtest::TestDataFile("static/geonet_0759_3040_2005");
    std::vector<fs::path> pieces;
    for (const std::string station : {"30400920", "07590920"}) {
        const fs::path obs = folder / (station + ".05o");
        fs::copy_file(data / obs.filename(), obs);
        const CutResult cut = CutObservationFile(obs, CutFileTypeForPath(obs), 6, nullptr);
        EXPECT_TRUE(cut.ok) << cut.message;
        fs::copy_file(data / (station + ".05n"), folder / (station + "_5.05n"));
        pieces.push_back(folder / (station + "_5.05o"));
    }
    return pieces;
}

bool Open(CObsFile& file, const fs::path& path) {
    const int status = file.OpenFile(path.string(), kReaderRinex, false);
    if (status != kHeaderPositionKnown && status != kHeaderNeedsPosition) return false;
    file.ScanEpochs();
    return true;
}

// How the session is solved: GPS alone, at 30 s, above 15°.
CBlProcessConfig SessionSettings(int strategy) {
    CBlProcessConfig settings;
    settings.sampleIntervalMs = 30000;
    settings.elevationMaskDeg = 15;
    settings.systemMask = kSystemBitGps;
    settings.strategy = strategy;
    return settings;
}

// The session solved through the road with the rover's mark `lengthM` from
// the base's: the rover's antenna height is set so, the antenna staying
// where the data put it, as a height entered for a file moves its mark.
Outcome Solve(const std::vector<fs::path>& pieces, int strategy, double lengthM) {
    Outcome o;
    CObsFile base, rover;
    if (!Open(base, pieces[0]) || !Open(rover, pieces[1])) return o;
    const XYZ mark = base.GetXyz(), antenna = rover.GetAntennaXyz(), ownMark = rover.GetXyz();
    const BLH at = rover.GetPosition();
    const XYZ up(std::cos(at.B) * std::cos(at.L), std::cos(at.B) * std::sin(at.L), std::sin(at.B));
    const XYZ d(antenna.X - mark.X, antenna.Y - mark.Y, antenna.Z - mark.Z);
    const double along = d.X * up.X + d.Y * up.Y + d.Z * up.Z;
    const double height = along + std::sqrt(along * along - (d.X * d.X + d.Y * d.Y + d.Z * d.Z) + lengthM * lengthM);
    rover.SetAntenna(rover.GetAntennaType(), height, rover.GetAntennaHeightMethod(), nullptr);
    const XYZ moved = rover.GetXyz();
    EXPECT_NEAR(std::hypot(moved.X - mark.X, moved.Y - mark.Y, moved.Z - mark.Z), lengthM, 0.01);
    o.markOffset = XYZ(ownMark.X - moved.X, ownMark.Y - moved.Y, ownMark.Z - moved.Z);
    CVector vector;
    if (!vector.Attach(&base, &rover, 0, 100, nullptr)) return o;
    const CBlProcessConfig settings = SessionSettings(strategy);
    CStaticSolverWrapper solver;
    StaticProcessingRoad road(settings, solver);
    const auto onMessage = [&o](const platform::Message& m) -> intptr_t {
        // The solver's lines and the road's own.
        if ((m.wParam == kNotifySolverText || m.wParam == kNotifyText) && m.lParam)
            o.log.emplace_back(reinterpret_cast<const char*>(m.lParam));
        return 0;
    };
    const ptest::RoadSolution r = ptest::SolveThroughRoad(vector, road, onMessage);
    o.type = r.type;
    o.ratio = r.ratio;
    o.vector = r.vector;
    return o;
}

TEST(FastStaticLength, TheRetryAndTheOneCarrierJudgementStayUnderTenKilometres) {
    VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o"));
    const std::vector<fs::path> pieces = CutSession(vtest::TestScratchFolder("FastStaticLength"));
    const struct {
        int strategy;
        double lengthM;
        int type;
        bool retried;      // the automatic strategy solved it again with fast static
        bool chiSquare;    // the fix was refused by the test against the float
    } cases[] = {
        {kStrategyAutomatic, 9900.0, kTypeFixed, true, false},
        {kStrategyAutomatic, 10100.0, kTypeFloat, false, false},
        {kStrategyFastStatic, 9900.0, kTypeFixed, false, false},
        {kStrategyFastStatic, 10100.0, kTypeFloat, false, true},
    };
    // rnx2rtkp's fixed static solution of the whole hour (-p 3 -f 2 -m 15 -sys G).
    const XYZ hour(2022.7700, -468.6281, 2610.2897);
    const BLH at(XYZ(-3978241.958, 3382840.234, 3649900.853));
    for (const auto& c : cases) {
        const Outcome o = Solve(pieces, c.strategy, c.lengthM);
        const std::string name = "strategy " + std::to_string(c.strategy) + " at " + std::to_string(c.lengthM) + " m";
        EXPECT_EQ(o.type, c.type) << name << ", ratio " << o.ratio;
        EXPECT_EQ(o.Says(kRetryLine), c.retried) << name;
        EXPECT_EQ(o.Says(kChiSquareLine), c.chiSquare) << name;
        if (o.type == kTypeFixed) {
            // The vector ends at the moved mark.
            const XYZ neu = XyzToNeu(at, XYZ(o.vector.X + o.markOffset.X - hour.X, o.vector.Y + o.markOffset.Y - hour.Y,
                                             o.vector.Z + o.markOffset.Z - hour.Z));
            EXPECT_LE(std::hypot(neu.X, neu.Y), 0.005) << name;
            EXPECT_LE(std::fabs(neu.Z), 0.010) << name;
        }
    }
}

// The processing dialog's pane lines.
class PaneView final : public ptest::QuietView {
public:
    void AddOutputMessage(const std::string& text, int) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// The vector's result rows, byte for byte.
std::vector<std::vector<char>> RowsOf(const CVector& vector) {
    std::vector<std::vector<char>> rows;
    for (const tag_ServerResult& row : vector.GetResults()) {
        const char* bytes = reinterpret_cast<const char*>(&row);
        rows.emplace_back(bytes, bytes + sizeof row);
    }
    return rows;
}

TEST(FastStaticLength, AStopBeforeTheRetryHasSolvedKeepsTheFixTheLineHad) {
    VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005/07590920.05o"));
    const std::vector<fs::path> pieces = CutSession(vtest::TestScratchFolder("FastStaticStop"));
    CObsFile base, rover;
    ASSERT_TRUE(Open(base, pieces[0]) && Open(rover, pieces[1]));
    CVector vector;
    ASSERT_TRUE(vector.Attach(&base, &rover, 0, 100, nullptr));
    const CBlProcessConfig settings = SessionSettings(kStrategyAutomatic);
    CStaticSolverWrapper solver;
    StaticProcessingRoad road(settings, solver);
    ptest::RoadDocument document{&road};

    // The vector through the processing dialog's controller, stopped once
    // `stopAt` says the message just handled is the moment; true when it came.
    const auto run = [&](const std::function<bool(const platform::Message&)>& stopAt, PaneView& view) {
        RouteSolveController controller{view, document};
        bool stopped = false;
        platform::QueuedMessageTarget target{[&](const platform::Message& m) -> intptr_t {
            const intptr_t r = controller.OnSolverNotify(static_cast<int>(m.wParam), m.lParam);
            if (stopAt && !stopped && stopAt(m)) {
                stopped = true;
                controller.OnStop();
            }
            return r;
        }};
        controller.SetMessageTarget(&target);
        controller.AddLine(&vector);
        controller.Start();
        for (int i = 0; i < 100000 && !view.ended && !controller.IsFinished(); ++i)
            target.WaitAndProcess(std::chrono::milliseconds(50));
        controller.SetMessageTarget(nullptr);
        return stopped;
    };
    const auto says = [](const platform::Message& m, const char* text) {
        return (m.wParam == kNotifyText || m.wParam == kNotifySolverText) && m.lParam &&
               std::strstr(reinterpret_cast<const char*>(m.lParam), text) != nullptr;
    };
    const auto typeOf = [&] {
        int type = -1;
        VectorSolution s;
        return vector.GetResultRowEx(type, s) ? type : 0;
    };

    PaneView solved;
    run(nullptr, solved);
    ASSERT_EQ(typeOf(), kTypeFixed) << "fixed by the retry";
    const std::vector<std::vector<char>> fix = RowsOf(vector);

    struct Moment {
        const char* name;
        std::function<bool(const platform::Message&)> is;
    };
    bool walked = false, retried = false;
    const Moment moments[] = {
        // The first method's walk has ended: the solver solves.
        {"the first method's solve",
         [&](const platform::Message& m) {
             walked = walked || says(m, "Time: ");
             return walked && m.wParam == kNotifyReportBlock;
         }},
        {"the retry's word", [&](const platform::Message& m) { return says(m, kRetryLine); }},
        {"the retry's first epoch",
         [&](const platform::Message& m) {
             retried = retried || says(m, kRetryLine);
             return retried && m.wParam == kNotifyEpoch;
         }},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        walked = retried = false;
        PaneView view;
        ASSERT_TRUE(run(moment.is, view)) << "the moment came";
        EXPECT_EQ(view.ended, kIdCancel);
        EXPECT_EQ(typeOf(), kTypeFixed);
        EXPECT_TRUE(RowsOf(vector) == fix) << "the line keeps the fix it had";
        ASSERT_GE(view.lines.size(), 2u);
        EXPECT_EQ(view.lines[view.lines.size() - 2], "用户停止了解算");
        EXPECT_EQ(view.lines.back(), vector.GetMarkerPair() + ": 解算中被用户停止，保留原有解算结果");
        std::printf("[ stopped at %s ] %s\n", moment.name, view.lines.back().c_str());
    }
}

}  // namespace
