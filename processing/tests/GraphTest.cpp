// The network graph: connectivity walk and its report, and the loop search
// on hand-built networks whose loops are known (two-vector repeats,
// triangles observed together or apart, a square with and without a diagonal).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "NetworkFixture.h"
#include "model/Vector.h"
#include "processing/Graph.h"

namespace {

// One AddLoop call as the search made it. The indices stay in the order the loop was walked, so
// {0, 1} and {1, 0} count as different records.
struct FoundLoop {
    std::vector<int> vectors;
    int synchronous;
    int count;
};

// Keeps each reported loop in order of arrival, repeats included, so a test can check both how
// often a loop is found and, through DistinctSets, which loops there are.
class RecordingSink : public LoopSink {
public:
    void AddLoop(const std::vector<int>& v, int synchronous, int count) override {
        loops.push_back({v, synchronous, count});
    }
    // The distinct loops as sorted index sets.
    std::vector<std::vector<int>> DistinctSets() const {
        std::vector<std::vector<int>> sets;
        for (const FoundLoop& l : loops) {
            std::vector<int> s = l.vectors;
            // Sorting first makes the same loop entered from another vector compare equal: {0, 2,
            // 1} and {2, 1, 0} both become {0, 1, 2}.
            std::sort(s.begin(), s.end());
            if (std::find(sets.begin(), sets.end(), s) == sets.end()) sets.push_back(s);
        }
        // Puts the sets in a fixed order, so that expectations don't depend on which loop the
        // search met first.
        std::sort(sets.begin(), sets.end());
        return sets;
    }
    std::vector<FoundLoop> loops;
};

// Returns the report text and hands the verdict back through result. Callers preset result to -1,
// a value no test expects, so a verdict that was never written shows up.
std::string Connectivity(ptest::TestNetwork& net, int32_t& result) {
    std::ostringstream text;
    platform::CrLfWriter out(text);
    GRAPH graph(net.stations, net.vectors);
    result = graph.CheckConnectivity(&out);
    return text.str();
}

// Builds a new graph for each search, so vectors a test adds between two searches take part in the
// second.
RecordingSink Search(ptest::TestNetwork& net, int32_t argument) {
    RecordingSink sink;
    GRAPH graph(net.stations, net.vectors);
    graph.SearchLoops(argument, sink);
    return sink;
}

}  // namespace

// With no vector to walk along, even the first station counts as not reached, so all three are
// listed. No line end follows the last name.
TEST(GraphConnectivity, StationsWithoutVectorsAreAllUnconnected) {
    ptest::TestNetwork net;
    for (const char* n : {"A", "B", "C"}) net.AddStation(n);
    int32_t result = -1;
    const std::string text = Connectivity(net, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text, "\r\n网图未连通!站点未连通:\r\n         A,          B,          C");
}

// An empty network leaves no station unreached, hence 1. The writer may be null, which gives the
// verdict without a report.
TEST(GraphConnectivity, NoStationsIsConnected) {
    ptest::TestNetwork net;
    int32_t result = -1;
    EXPECT_EQ(Connectivity(net, result), "\r\n网图连接成功!\r\n");
    EXPECT_EQ(result, 1);
    GRAPH graph(net.stations, net.vectors);
    EXPECT_EQ(graph.CheckConnectivity(nullptr), 1);
}

TEST(GraphConnectivity, ReachedStationsFiveALineInVisitingOrder) {
    ptest::TestNetwork net;
    for (const char* n : {"S1", "S2", "S3", "S4", "S5", "S6"}) net.AddStation(n);
    // A chain S1-S2-...-S6, plus a spur back so the walk meets a visited station.
    net.AddVector("S1", "S2", 0, 3600, 1, 0, 0);
    // Stored against the direction of the chain: the walk must pass from S2 to S3 although S3 is
    // this vector's start.
    net.AddVector("S3", "S2", 0, 3600, 1, 0, 0);
    net.AddVector("S3", "S4", 0, 3600, 1, 0, 0);
    net.AddVector("S4", "S5", 0, 3600, 1, 0, 0);
    net.AddVector("S5", "S6", 0, 3600, 1, 0, 0);
    net.AddVector("S6", "S1", 0, 3600, 1, 0, 0);
    int32_t result = -1;
    const std::string text = Connectivity(net, result);
    EXPECT_EQ(result, 1);
    // The line breaks after the fifth name, and the arrow leading to the sixth opens the next
    // line.
    EXPECT_EQ(text,
              "            S1 --->         S2 --->         S3 --->         S4 --->         S5\r\n"
              "     --->         S6\r\n网图连接成功!\r\n");
}

// The walk starts at A and ends at B. C and D are joined to each other but still listed, because
// what counts is being reached from the first station.
TEST(GraphConnectivity, TwoIslandsListTheStationsNotReached) {
    ptest::TestNetwork net;
    for (const char* n : {"A", "B", "C", "D", "E"}) net.AddStation(n);
    net.AddVector("A", "B", 0, 3600, 1, 0, 0);
    net.AddVector("C", "D", 0, 3600, 1, 0, 0);
    int32_t result = -1;
    const std::string text = Connectivity(net, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text, "             A --->          B\r\n网图未连通!站点未连通:\r\n         C,          D,          E");
}

TEST(GraphConnectivity, UnselectedVectorsDoNotConnect) {
    ptest::TestNetwork net;
    net.AddStation("A");
    net.AddStation("B");
    net.AddVector("A", "B", 0, 3600, 1, 0, 0)->SetSelected(0);
    GRAPH graph(net.stations, net.vectors);
    // Only vectors in use create nodes, so two stations with one unselected vector leave the graph
    // empty, and the verdict is 0.
    EXPECT_TRUE(graph.Nodes().empty());
    EXPECT_EQ(graph.CheckConnectivity(nullptr), 0);
}

TEST(GraphConnectivity, DocumentCheckSelectsThenDeselectsEveryVector) {
    ptest::TestNetwork net;
    net.AddStation("A");
    net.AddStation("B");
    // Starts unselected, which by itself would give 0 as in the test above. The result 1 therefore
    // shows that the check selects the vector before walking; afterwards the flag reads 0.
    net.AddVector("A", "B", 0, 3600, 1, 0, 0)->SetSelected(0);
    EXPECT_EQ(CheckNetworkConnectivity(net.stations, net.vectors, nullptr), 1);
    EXPECT_EQ(net.vectors.GetAt(0)->IsSelected(), 0);
}

TEST(GraphConnectivity, VectorToAnUnknownMarkerTakesNoPart) {
    ptest::TestNetwork net;
    net.AddStation("A");
    net.AddStation("B");
    net.AddVector("X", "A", 0, 3600, 1, 0, 0);  // X is no station
    net.AddVector("A", "B", 0, 3600, 1, 0, 0);
    GRAPH graph(net.stations, net.vectors);
    ASSERT_EQ(graph.Nodes().size(), 2u);
    for (const GRAPH::CNode& n : graph.Nodes()) {
        EXPECT_GE(n.station, 0);
        // Vector 0 leads to X and is dropped, so A lists only vector 1, just as B does.
        EXPECT_EQ(n.vectors, std::vector<uint16_t>{1});
    }
    EXPECT_EQ(graph.CheckConnectivity(nullptr), 1);
    EXPECT_TRUE(Search(net, 0).loops.empty());
}

TEST(GraphLoops, TwoVectorsBetweenTwoStationsOnlyInModeAll) {
    ptest::TestNetwork net;
    net.AddStation("A");
    net.AddStation("B");
    net.AddVector("A", "B", 0, 3600, 1, 0, 0);
    net.AddVector("B", "A", 0, 3600, -1, 0, 0);
    const RecordingSink all = Search(net, -5);
    ASSERT_EQ(all.loops.size(), 2u);  // once from each first vector
    EXPECT_EQ(all.loops[0].vectors, (std::vector<int>{0, 1}));
    EXPECT_EQ(all.loops[1].vectors, (std::vector<int>{1, 0}));
    EXPECT_EQ(all.loops[0].count, 2);
    // Both vectors share the window 0 to 3600, yet mode 1 leaves the pair out as well: two-vector
    // loops are not a matter of timing here.
    EXPECT_TRUE(Search(net, 1).loops.empty());
    EXPECT_TRUE(Search(net, 2).loops.empty());
}

// One triangle with the start and end times of AB, BC and CA. Where loopsFound is 0, synchronous
// is not compared with anything.
struct TriangleCase {
    const char* name;
    int windows[3][2];
    int mode;
    size_t loopsFound;
    int synchronous;
};

class GraphTriangle : public ::testing::TestWithParam<TriangleCase> {};

// Each of the three vectors serves once as the first, so a triangle that the mode admits is
// reported three times, or not at all.
TEST_P(GraphTriangle, FoundOnceFromEachFirstVector) {
    const TriangleCase& c = GetParam();
    ptest::TestNetwork net;
    for (const char* n : {"A", "B", "C"}) net.AddStation(n);
    net.AddVector("A", "B", c.windows[0][0], c.windows[0][1], 1, 0, 0);
    net.AddVector("B", "C", c.windows[1][0], c.windows[1][1], 1, 0, 0);
    net.AddVector("C", "A", c.windows[2][0], c.windows[2][1], 1, 0, 0);
    const RecordingSink sink = Search(net, c.mode);
    ASSERT_EQ(sink.loops.size(), c.loopsFound);
    for (const FoundLoop& l : sink.loops) {
        EXPECT_EQ(l.count, 3);
        EXPECT_EQ(l.synchronous, c.synchronous);
    }
    if (c.loopsFound > 0) {
        // Walked from the start of the first vector: A->B, then C->A, then B->C.
        EXPECT_EQ(sink.loops[0].vectors, (std::vector<int>{0, 2, 1}));
        EXPECT_EQ(sink.DistinctSets(), (std::vector<std::vector<int>>{{0, 1, 2}}));
    }
}

// The Together windows overlap from 600 to 3000, the latest start and the earliest end, so the
// loop is synchronous; the Apart windows share no time. Mode 0 takes both kinds, 1 only
// synchronous and 2 only asynchronous loops. The case names become test names, so they must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Windows, GraphTriangle,
    ::testing::Values(TriangleCase{"TogetherAll", {{0, 3600}, {600, 4000}, {300, 3000}}, 0, 3, 1},
                      TriangleCase{"TogetherSync", {{0, 3600}, {600, 4000}, {300, 3000}}, 1, 3, 1},
                      TriangleCase{"TogetherAsync", {{0, 3600}, {600, 4000}, {300, 3000}}, 2, 0, 0},
                      TriangleCase{"ApartAll", {{0, 3600}, {7200, 9000}, {10000, 12000}}, 0, 3, 0},
                      TriangleCase{"ApartSync", {{0, 3600}, {7200, 9000}, {10000, 12000}}, 1, 0, 0},
                      TriangleCase{"ApartAsync", {{0, 3600}, {7200, 9000}, {10000, 12000}}, 2, 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The four sides close a loop of four vectors, which the search doesn't report; only the diagonal
// creates loops it does.
TEST(GraphLoops, SquareWithoutDiagonalHasNoLoopWithADiagonalTwoTriangles) {
    ptest::TestNetwork net;
    for (const char* n : {"A", "B", "C", "D"}) net.AddStation(n);
    net.AddVector("A", "B", 0, 3600, 1, 0, 0);
    net.AddVector("B", "C", 0, 3600, 1, 0, 0);
    net.AddVector("C", "D", 0, 3600, 1, 0, 0);
    net.AddVector("D", "A", 0, 3600, 1, 0, 0);
    EXPECT_TRUE(Search(net, 0).loops.empty());

    net.AddVector("A", "C", 0, 3600, 1, 0, 0);  // index 4
    const RecordingSink sink = Search(net, 0);
    // The diagonal belongs to both triangles, and the outer square {0, 1, 2, 3} is still absent.
    EXPECT_EQ(sink.DistinctSets(), (std::vector<std::vector<int>>{{0, 1, 4}, {2, 3, 4}}));
    // Two triangles, each found from its three vectors: 2 x 3 = 6.
    EXPECT_EQ(sink.loops.size(), 6u);
}

// Vector 0 starts and ends at A, so it closes on itself; neither alone nor together with A-B may
// it yield a loop, even in mode 0.
TEST(GraphLoops, VectorOnOneStationIsNeverAFirstVector) {
    ptest::TestNetwork net;
    net.AddStation("A");
    net.AddStation("B");
    net.AddVector("A", "A", 0, 3600, 0, 0, 0);
    net.AddVector("A", "B", 0, 3600, 1, 0, 0);
    EXPECT_TRUE(Search(net, 0).loops.empty());
}
