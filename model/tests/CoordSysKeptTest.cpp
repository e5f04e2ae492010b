// Every operation of stations, epoch solutions, collected points and their
// log leaves the current coordinate system as it found it: the project's
// local system, which conversions elsewhere rely on between operations.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "StationTestSupport.h"
#include "model/CollectPointLog.h"
#include "model/Record.h"
#include "model/Station.h"
#include "platform/Archive.h"
#include "platform/ui/MemoryPropertyGrid.h"

namespace {

using mtest::kDeg;

TEST(CoordSysKept, AroundEveryOperation) {
    const mtest::KeepCoordSys keep;   // the loop below sets the project's system
    mtest::FakeProject project = mtest::MakeLocalProject();
    mtest::ScratchDir dir;
    mtest::WritePlaneGeoid(dir / "g.grd", 46, 7, 40, 2, 1);
    project.geoidPath = (dir / "g.grd").string();
    project.freeDone = project.twoDDone = project.threeDDone = project.heightFitted = true;

    mtest::FakeStationFile file("S", BLH(48.78 * kDeg, 9.17 * kDeg, 321), 1.5);
    CStation station;
    station.AttachObsFile(&file);
    station.SetInAdjustment(1);
    XYZ base;
    base.FromBLH(station.GetApproxPosition());
    const BLH roverAt(48.781 * kDeg, 9.172 * kDeg, 322);
    CRecord before, after;
    before.FillFromSolution(base, base, mtest::Solution(4, 9, 2244, 100, roverAt.B, roverAt.L, roverAt.H));
    after.FillFromSolution(base, base, mtest::Solution(5, 9, 2244, 102, roverAt.B + 1e-7, roverAt.L, roverAt.H));
    CRecord record;
    CCollectPoint point("P", 2244, 99, 2244, 103, 0);
    point.AddRecord(&before);
    point.AddRecord(&after);
    CollectPointLog log;
    mtest::WriteText(dir / "pt.txt", "h\nP1,0,0,0,1.5,60,2023/01/08 10:00:00\n");

    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    double errors[3] = {};
    BLH p;
    NEH g;
    std::string s1, s2, s3, s4;
    CollectPointStatistics stats;
    platform::MemoryPropertyGrid grid;
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"ComputeGridCoordinates", [&] { station.ComputeGridCoordinates(&project, a, b, c, d, e, f); }},
        {"Get3DResultGrid", [&] { station.Get3DResultGrid(1, g, errors, a); }},
        {"Get2DResultGeodetic", [&] { station.Get2DResultGeodetic(1, p, errors, a); }},
        {"GetGeodetic", [&] { station.GetGeodetic(1, p, errors, a); }},
        {"FillFromSolution", [&] { record.FillFromSolution(base, base, mtest::Solution(4, 5, 2244, 101, 0.85, 0.16, 300)); }},
        {"Interpolate", [&] { record.Interpolate(2244, 101, station.GetApproxPosition(), before, after); }},
        {"ApplyGeoid", [&] { record.ApplyGeoid(&station, project.geoidPath); }},
        {"RecomputePosition", [&] { record.RecomputePosition(station.GetApproxPosition()); }},
        {"GetCoordinates", [&] { for (int t = 0; t < 5; ++t) record.GetCoordinates(&station, a, b, c, t); }},
        {"FormatCoordinates", [&] { for (int t = 0; t < 5; ++t) record.FormatCoordinates(&station, s1, s2, s3, t); }},
        {"FormatLocalSpeed", [&] { record.FormatLocalSpeed(&station, s1, s2, s3, s4); }},
        {"FillPropertyGrid", [&] { record.FillPropertyGrid(&grid); }},
        {"UpdateMean", [&] { point.UpdateMean(); }},
        {"GetMeanPosition", [&] { for (int t = 0; t < 5; ++t) point.GetMeanPosition(&station, t, a, b, c); }},
        {"GetStatistics", [&] { for (int t = 0; t < 5; ++t) point.GetStatistics(&station, t, stats); }},
        {"ReadPointTimeFile", [&] { log.ReadPointTimeFile((dir / "pt.txt").string()); }},
        {"Serialize", [&] {
             platform::Archive ar;
             ar.WriteObject(&station);
             ar.WriteObject(&record);
             ar.WriteObject(&point);
         }},
    };
    for (const auto& [name, operation] : operations) {
        SetCoordinateSystem(project.local);
        operation();
        EXPECT_TRUE(mtest::SameCoordSys(GetCoordinateSystem(), project.local)) << name;
    }
}

}  // namespace
