// Loop closures: misclosures checked against the signed sums of the vectors
// observed (positions of a small network plus known observation errors),
// the loop kinds, repetitions dropped, the closure test's tolerances, the
// closure text and the loop's archive block.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "NetworkFixture.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "platform/Archive.h"
#include "processing/LoopClosureCheck.h"

namespace {

using Vec3 = std::array<double, 3>;

// ECEF positions (m) of four marks a few km apart near Delft.
const std::map<std::string, Vec3> kMarks = {
    {"A", {3924687.701, 301132.885, 5001910.515}},
    {"B", {3922411.229, 305634.117, 5003046.880}},
    {"C", {3927551.604, 307412.009, 4999228.117}},
    {"D", {3929880.135, 300061.540, 4998115.226}},
};

// The vector from one mark to another with an observation error.
Vec3 Observed(const std::string& from, const std::string& to, const Vec3& error) {
    // Because at() throws for a name missing from kMarks, a mistyped mark stops the test instead
    // of giving a vector from the origin.
    const Vec3& a = kMarks.at(from);
    const Vec3& b = kMarks.at(to);
    return {b[0] - a[0] + error[0], b[1] - a[1] + error[1], b[2] - a[2] + error[2]};
}

// The error is added in the direction from->to, so a leg walked backwards brings it into the
// misclosure with the opposite sign.
struct Leg {
    const char* from;
    const char* to;
    Vec3 error;
};

// Legs share the window 0 to 3600 s unless a test passes another one, as the test of asynchronous
// loops does. The returned vector belongs to the network.
CVector* AddLeg(ptest::TestNetwork& net, const Leg& leg, int first = 0, int last = 3600) {
    const Vec3 d = Observed(leg.from, leg.to, leg.error);
    return net.AddVector(leg.from, leg.to, first, last, d[0], d[1], d[2]);
}

// Members are destroyed in reverse order, so cycles goes before net. Keep that order: the loops
// hold plain pointers to vectors that net deletes.
class LoopClosure : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("vestrel_loops_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name of a parameterised test contains a slash (test/case), so dir can be two new
        // levels deep, which create_directory would refuse.
        std::filesystem::create_directories(dir);
        for (const auto& [name, xyz] : kMarks) net.AddStation(name);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    CLoopClosureCheck MakeCheck() {
        // The callback takes ownership of each loop handed over, so cycles keeps the order of
        // handover and cycles[0] is the first loop. Tests that change config do so before making
        // the check.
        return CLoopClosureCheck(net.stations, net.vectors, config, dir / "project.isc",
                                 [this](std::unique_ptr<CCycle> c) { cycles.push_back(std::move(c)); });
    }
    std::string ReportText() const {
        // Binary mode keeps the "\r\n" line ends on every platform; the tests compare them
        // literally.
        std::ifstream in(dir / "project.isc", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The writer turns "\n" into "\r\n", so the title line is expected in the report with both
    // characters.
    static void Header(platform::CrLfWriter& out, const std::string& title) { out.Printf("HEADER %s\n", title.c_str()); }

    std::filesystem::path dir;
    ptest::TestNetwork net;
    CVestrelConfig config;
    std::vector<std::unique_ptr<CCycle>> cycles;
};

struct OrderCase {
    const char* name;
    std::vector<Leg> legs;
    std::vector<double> signs;  // how each observed vector enters the misclosure
    // The GetLoopType() value expected: 2 for a pair of vectors between the same marks, 1 for a
    // triangle of legs sharing one window.
    int32_t type;
};

class LoopOrder : public LoopClosure, public ::testing::WithParamInterface<OrderCase> {};

// Around a closed loop the mark positions cancel and the signed errors remain.
// TriangleMiddleReversed gives AB - CB + CA, that is (0.003, 0.004, 0.005); RepeatSameWay gives
// the difference (0.005, -0.004, 0.003).
TEST_P(LoopOrder, MisclosureIsTheSignedSumOfTheObservedVectors) {
    const OrderCase& c = GetParam();
    std::vector<int> indexes;
    Vec3 expected{0, 0, 0};
    for (size_t i = 0; i < c.legs.size(); ++i) {
        AddLeg(net, c.legs[i]);
        // The network starts empty in each test, so leg i is also vector i of net.vectors, which
        // is what the indexes refer to.
        indexes.push_back(static_cast<int>(i));
        const Vec3 d = Observed(c.legs[i].from, c.legs[i].to, c.legs[i].error);
        for (int k = 0; k < 3; ++k) expected[k] += c.signs[i] * d[k];
    }
    CLoopClosureCheck check = MakeCheck();
    check.AddLoop(indexes, 1, static_cast<int>(indexes.size()));
    ASSERT_EQ(cycles.size(), 1u);
    double dx = 0, dy = 0, dz = 0;
    cycles[0]->GetClosure(dx, dy, dz);
    // Coordinates near 5e6 m round at about 1e-9 m, so exact equality would be too strict. The
    // bound of 1e-6 m is still a thousandth of the smallest error used.
    EXPECT_NEAR(dx, expected[0], 1e-6);
    EXPECT_NEAR(dy, expected[1], 1e-6);
    EXPECT_NEAR(dz, expected[2], 1e-6);
    EXPECT_EQ(cycles[0]->GetLoopType(), c.type);
    EXPECT_EQ(cycles[0]->GetVectorCount(), static_cast<int32_t>(c.legs.size()));
    EXPECT_EQ(check.Counters().largestLoop, static_cast<int32_t>(c.legs.size()));
}

// The order of the legs decides the direction of the walk. In TriangleAsSearched, A->B and C->A
// meet at A, so the walk is B-A-C-B and runs against all three legs: each sign is -1 and the
// misclosure is (-0.003, 0.004, -0.005).
INSTANTIATE_TEST_SUITE_P(
    HandedOver, LoopOrder,
    ::testing::Values(
        OrderCase{"RepeatSameWay", {{"A", "B", {0.004, -0.002, 0.003}}, {"A", "B", {-0.001, 0.002, 0.0}}}, {1, -1}, 2},
        OrderCase{"RepeatOpposite", {{"A", "B", {0.004, -0.002, 0.003}}, {"B", "A", {-0.001, 0.002, 0.0}}}, {1, 1}, 2},
        OrderCase{"TriangleForward",
                  {{"A", "B", {0.003, 0, 0}}, {"B", "C", {0, -0.004, 0}}, {"C", "A", {0, 0, 0.005}}}, {1, 1, 1}, 1},
        OrderCase{"TriangleMiddleReversed",
                  {{"A", "B", {0.003, 0, 0}}, {"C", "B", {0, -0.004, 0}}, {"C", "A", {0, 0, 0.005}}}, {1, -1, 1}, 1},
        OrderCase{"TriangleAsSearched",
                  {{"A", "B", {0.003, 0, 0}}, {"C", "A", {0, -0.004, 0}}, {"B", "C", {0, 0, 0.005}}}, {-1, -1, -1}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopClosure, SearchKeepsEachLoopOnceAndSummarises) {
    // A square with a diagonal: two triangles, each found three times.
    AddLeg(net, {"A", "B", {0.010, 0.0, 0.0}});
    AddLeg(net, {"B", "C", {0.0, 0.0, 0.0}});
    AddLeg(net, {"C", "D", {0.0, 0.0, 0.0}});
    AddLeg(net, {"D", "A", {0.0, 0.0, 0.0}});
    AddLeg(net, {"A", "C", {0.0, 0.0, 0.0}});
    CLoopClosureCheck check = MakeCheck();
    ASSERT_TRUE(check.SearchAndReport(-5, Header));

    // The square A-B-C-D is closed as well, but just the triangles A-B-C and A-C-D are expected;
    // largestLoop below is 3 for the same reason.
    ASSERT_EQ(cycles.size(), 2u);
    EXPECT_EQ(check.Records().size(), 2u);
    // The A-B error shows only in the triangle that holds A-B.
    double dx = 0, dy = 0, dz = 0;
    cycles[0]->GetClosure(dx, dy, dz);
    // The sign depends on which way round the search walked the triangle, so the size alone is
    // compared.
    EXPECT_NEAR(std::fabs(dx), 0.010, 1e-6);
    EXPECT_NEAR(dy, 0.0, 1e-6);
    cycles[1]->GetClosure(dx, dy, dz);
    EXPECT_NEAR(std::hypot(dx, std::hypot(dy, dz)), 0.0, 1e-6);

    const LoopCounters& n = check.Counters();
    EXPECT_EQ(n.reported, 2);
    EXPECT_EQ(n.passed + n.failed, n.reported);
    EXPECT_EQ(n.largestLoop, 3);
    const std::string text = ReportText();
    // rfind with position 0 can match at the start alone, so this checks that the report begins
    // with the header and the section title.
    EXPECT_EQ(text.rfind("HEADER 闭合环检测结果\r\n2.闭合环检测详细信息:\r\n", 0), 0u);
    EXPECT_NE(text.find("        c.闭合环总数: 2\r\n        d.闭合环节点数: 3\r\n"), std::string::npos);
    // AddVector selects every vector, and the search is expected to leave them all unselected.
    for (int i = 0; i < net.vectors.GetCount(); ++i) EXPECT_EQ(net.vectors.GetAt(i)->IsSelected(), 0);
}

TEST_F(LoopClosure, LoopsOfAKindSwitchedOffAreKeptButNotReported) {
    // The three windows do not overlap, which makes the triangle asynchronous.
    AddLeg(net, {"A", "B", {0, 0, 0}}, 0, 3600);
    AddLeg(net, {"B", "C", {0, 0, 0}}, 7200, 9000);
    AddLeg(net, {"C", "A", {0, 0, 0}}, 10000, 12000);
    // This switch governs the report, not the search: the loop is still handed to the callback,
    // while the reported count stays 0 and the text never names the kind.
    config.m_asyncLoops = 0;
    CLoopClosureCheck check = MakeCheck();
    ASSERT_TRUE(check.SearchAndReport(-5, Header));
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0]->GetLoopType(), kLoopAsynchronous);
    EXPECT_EQ(check.Counters().reported, 0);
    EXPECT_EQ(ReportText().find("异步环"), std::string::npos);
}

TEST_F(LoopClosure, ReportFileThatCannotBeCreatedSearchesNothing) {
    AddLeg(net, {"A", "B", {0, 0, 0}});
    // With A->B this would form a repeated baseline, so the empty cycles below shows that no
    // search ran, not that there was nothing to find.
    AddLeg(net, {"B", "A", {0, 0, 0}});
    // Built by hand because MakeCheck fixes the path. SetUp does not create "missing", so the
    // report file cannot be opened there.
    CLoopClosureCheck check(net.stations, net.vectors, config, dir / "missing" / "project.isc",
                            [this](std::unique_ptr<CCycle> c) { cycles.push_back(std::move(c)); });
    EXPECT_FALSE(check.SearchAndReport(-5, Header));
    EXPECT_TRUE(cycles.empty());
    // The selection is untouched as well, whereas a completed search clears it.
    EXPECT_EQ(net.vectors.GetAt(0)->IsSelected(), 1);
}

struct ToleranceCase {
    const char* name;
    Vec3 closure;
    double length;  // of each of the three vectors, m
    bool passes;
};

class ClosureTolerance : public LoopClosure, public ::testing::WithParamInterface<ToleranceCase> {};

// The vectors A-B, A-C and A-D do not form a loop. That does not matter here, as the misclosure is
// set directly and the vectors supply their number and lengths.
TEST_P(ClosureTolerance, ComponentsAndRelativeMisclosure) {
    const ToleranceCase& c = GetParam();
    CCycle cycle;
    for (const char* to : {"B", "C", "D"}) cycle.AddVector(net.AddVector("A", to, 0, 3600, c.length, 0, 0));
    cycle.SetClosure(c.closure[0], c.closure[1], c.closure[2]);
    const ClosureTest t = cycle.CheckClosure(config);
    const double L = 3 * c.length;
    EXPECT_NEAR(t.totalLength, L, 1e-9);
    // The relative misclosure is divided by the number of vectors. RelativeWithin: 0.02 m over
    // 15000 m is 1.33 ppm, or 0.44 per vector, against 10000 / 15000 + 1 = 1.67. ComponentOver has
    // 0.56 against 1.33, so it fails by its component alone.
    const double expectedPpm = L > 0 ? std::hypot(c.closure[0], std::hypot(c.closure[1], c.closure[2])) / L * 1e6 / 3 : 0;
    EXPECT_NEAR(t.ppmPerVector, expectedPpm, 1e-9);
    EXPECT_EQ(t.passed, c.passes);
    EXPECT_EQ(t.assessable, L > 0);
}

// Limits of the defaults: 0.05 m per component, 10000 / L + 1 ppm per vector.
INSTANTIATE_TEST_SUITE_P(
    Defaults, ClosureTolerance,
    ::testing::Values(ToleranceCase{"ComponentAtLimit", {0.05, 0, 0}, 10000.0, true},
                      ToleranceCase{"ComponentOver", {0, -0.0501, 0}, 10000.0, false},
                      // 3 km loop: 0.04 m gives 4.44 ppm per vector against 1.11 + 1.
                      ToleranceCase{"RelativeOver", {0.04, 0, 0}, 1000.0, false},
                      ToleranceCase{"RelativeWithin", {0.02, 0, 0}, 5000.0, true},
                      // Vectors without results: nothing to judge, never a pass.
                      ToleranceCase{"ZeroLengthIsNotAssessable", {0.01, 0, 0}, 0.0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The misclosure is sqrt(1 + 4 + 9) = 3.742 mm. Over 100 m that is 37.42 ppm, and divided by two
// vectors 18.71, below the limit of 10000 / 100 + 1 = 101. The ratio 123 is in tenths and prints
// as 12.3; the vector without a result prints "--" and zeros.
TEST_F(LoopClosure, ReportBlockOfOneLoop) {
    CVector* ab = net.AddVector("A", "B", 0, 3600, 100.0, 0.0, 0.0, true, 123, 0.0123);
    CVector* ba = net.AddVector("B", "A", 0, 3600, 0.0, 0.0, 0.0, false);
    CCycle cycle;
    cycle.AddVector(ab);
    cycle.AddVector(ba);
    cycle.SetLoopType(kLoopRepeatedBaseline);
    cycle.SetClosure(0.001, -0.002, 0.003);
    std::ostringstream text;
    platform::CrLfWriter out(text);
    LoopCounters counters;
    cycle.WriteReport(out, config, counters);
    const std::string eq(92, '='), dash(90, '-');
    EXPECT_EQ(text.str(),
              eq + "\r\n" +
                  "  基线           Radio      RMS            DX            DY            DZ        距离\r\n" +
                  dash + "\r\n" +
                  "  A->B              12.3   0.0123      100.0000        0.0000        0.0000      100.0000\r\n" +
                  "  B->A                --   0.0000        0.0000        0.0000        0.0000        0.0000\r\n" +
                  dash + "\r\n" + " 重复基线( 2 基线) 相对误差 =  18.71ppm\r\n" +
                  " EX =  0.0010, EY = -0.0020, EZ =  0.0030, DS =     100.0000\r\n" + " 检测结果：通过\r\n" + eq +
                  "\r\n\r\n");
    // Writing the block also does the counting, so a loop must be written once per set of
    // counters.
    EXPECT_EQ(counters.reported, 1);
    EXPECT_EQ(counters.passed, 1);
}

TEST_F(LoopClosure, ArchiveBlockRefersToTheStoredVectors) {
    CVector* ab = AddLeg(net, {"A", "B", {0, 0, 0}});
    CVector* ba = AddLeg(net, {"B", "A", {0, 0, 0}});
    CCycle cycle;
    cycle.AddVector(ab);
    cycle.AddVector(ba);
    cycle.SetLoopType(kLoopRepeatedBaseline);
    // These values are exact in binary, so the comparisons after loading can ask for equality.
    cycle.SetClosure(0.25, -0.5, 0.125);

    platform::Archive store;
    // The vectors go in before the loop, so the loop's block can refer to objects already stored.
    // Reading must follow the same order.
    store.WriteObject(ab);
    store.WriteObject(ba);
    store.WriteObject(&cycle);

    platform::Archive load(store.Bytes());
    std::unique_ptr<CVector> ab2 = load.ReadObject<CVector>();
    std::unique_ptr<CVector> ba2 = load.ReadObject<CVector>();
    std::unique_ptr<CCycle> back = load.ReadObject<CCycle>();
    ASSERT_TRUE(back);
    // Comparing pointers shows that the loop is tied to the very vectors loaded before it, not to
    // copies of them.
    EXPECT_EQ(back->GetVectors(), (std::vector<CVector*>{ab2.get(), ba2.get()}));
    EXPECT_EQ(back->GetLoopType(), kLoopRepeatedBaseline);
    double dx = 0, dy = 0, dz = 0;
    back->GetClosure(dx, dy, dz);
    EXPECT_EQ(dx, 0.25);
    EXPECT_EQ(dy, -0.5);
    EXPECT_EQ(dz, 0.125);
    // Nothing left over means that reading took exactly the bytes that writing produced.
    EXPECT_EQ(load.BytesLeft(), 0u);
}

}  // namespace
