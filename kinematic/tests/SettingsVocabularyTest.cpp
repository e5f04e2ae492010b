// Every command id sets its value and every query id answers, with the
// defaults that each reset restores.
#include "RtkContext.h"
#include "RtkHandle.h"
#include "SolverHandle.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using kinra::RtkHandle;

using ktest::Ctx;
using ktest::NewSolver;
using ktest::Solver;

std::vector<int> AllQueries(RtkHandle h)
{
    std::vector<int> values;
    for (int id = -2; id <= 90; ++id)
        values.push_back(kinra::RtkGetSetting(h, id));
    return values;
}

constexpr int kMaskAll = static_cast<int>(0x80808080u);

// Query id -> value after a reset with mode 0 (query 6 answers the mode).
std::map<int, int> DefaultAnswers()
{
    std::map<int, int> d;
    for (int id = -2; id <= 90; ++id)
        d[id] = 0;
    const std::pair<int, int> nonZero[] = {
        {0, 2651},  {1, 3},      {3, 5},     {4, 1},      {5, 2},      {10, 10},    {14, 20},
        {16, 2651}, {19, 1},     {20, 2},    {21, kMaskAll}, {22, kMaskAll}, {23, 8}, {24, 1200},
        {25, 100},  {26, 30},    {27, 28},   {28, 1000},  {29, 1000},  {33, 1},     {35, 30},
        {38, 125},  {49, 100000}, {51, 202}, {52, 100},   {53, 1},     {54, 10000}, {55, 30000},
        {56, 30000}, {58, 50},   {69, 28},   {72, 10},    {73, 8},     {74, 15},    {76, 200},
        {78, 5},    {79, 60},    {80, 1},    {82, 200},   {83, 10},    {86, 1},     {87, 1},
    };
    for (const auto& [id, value] : nonZero)
        d[id] = value;
    return d;
}

// Commands that change as much as possible, so that a reset has work to do.
void ChangeEverything(RtkHandle h)
{
    const std::pair<int, int> commands[] = {
        {1, 4},    {2, 1},     {3, 12},   {4, 3},     {7, 1},      {8, 1500},  {9, 250},
        {10, 6},   {11, 18},   {12, 250}, {14, 30},   {17, 2},     {18, 238},  {19, 3},
        {22, 1},   {23, 4},    {24, 30},  {25, 7},    {26, 45},    {27, 40},   {28, 5},
        {29, 6},   {30, 1},    {31, 1},   {33, 0},    {34, 1},     {35, 9},    {37, 2500},
        {38, 8},   {44, 1},    {45, 1},   {46, 2},    {47, -12},   {48, 1},    {49, 7},
        {52, 3},   {53, 0},    {54, 5},   {55, 6},    {56, 7},     {57, 4},    {58, 9},
        {62, 45090}, {63, 77}, {64, 1000}, {65, 2000}, {66, 3000}, {67, 3},    {68, 1},
        {69, 40},  {72, 11},   {73, 12},  {74, 30},   {75, 5},     {76, 300},  {77, 1},
        {78, 9},   {79, 70},   {80, 0},   {81, 345600}, {82, 1000}, {83, 20},  {85, 1},
        {86, 0},   {87, 0},
    };
    for (const auto& [id, value] : commands)
        kinra::RtkSendCommand(h, id, value);
}

}  // namespace

TEST(SettingsVocabulary, EveryQueryAnswersItsDefaultAfterEachResetMode)
{
    for (int mode : {0, 2, 7}) {
        Solver s = NewSolver();
        ChangeEverything(s.get());
        kinra::RtkReset(s.get(), mode);
        std::map<int, int> expected = DefaultAnswers();
        expected[6] = mode;
        // No reset touches these: they keep the values last sent.
        expected[46] = 2;
        expected[47] = -12;
        expected[63] = 77;
        for (const auto& [id, value] : expected)
            EXPECT_EQ(kinra::RtkGetSetting(s.get(), id), value) << "query " << id << ", mode " << mode;
    }
}

TEST(SettingsVocabulary, FreshSolverAnswersTheDefaults)
{
    Solver s = NewSolver();
    for (const auto& [id, value] : DefaultAnswers())
        EXPECT_EQ(kinra::RtkGetSetting(s.get(), id), value) << "query " << id;
}

TEST(SettingsVocabulary, EveryCommandSetsWhatItsQueryReads)
{
    struct Case {
        int command;
        int value;
        int query;
        int expected;
    };
    const Case cases[] = {
        {1, 4, 1, 4},           {2, 1, 2, 1},           {3, 12, 3, 12},
        {4, 3, 4, 3},           {4, 7, 4, 0},           {4, -1, 4, 0},
        {6, 9, 6, 9},           {7, 1, 7, 1},           {8, 1500, 8, 1500},
        {8, 100, 8, 0},         {8, 101, 8, 101},       {8, 99999999, 8, 99999999},
        {8, 100000000, 8, 0},   {9, 250, 9, 250},       {9, 30000, 9, 0},
        {9, -29999, 9, -29999}, {10, 6, 10, 6},         {11, 18, 11, 0},
        {12, 250, 12, 250},     {12, 250, 15, 1},       {12, 30000, 12, 0},
        {14, 30, 14, 30},       {15, 0, 12, -3597},     {15, 0, 9, -3597},
        {15, 0, 15, 1},         {17, 2, 17, 2},         {18, 238, 18, 238},
        {18, 50, 18, 0},        {19, 3, 19, 3},         {19, 0, 19, 1},
        {19, 4, 19, 1},         {20, 0, 20, 2},         {5, 1, 5, 2},
        {22, 0, 21, 0x00808080}, {22, 1, 21, static_cast<int>(0x80008080u)},
        {22, 2, 22, static_cast<int>(0x80008080u)}, {22, 3, 21, static_cast<int>(0x80808000u)},
        {22, 4, 21, static_cast<int>(0x80800080u)}, {22, 5, 21, kMaskAll},
        {21, 9, 21, kMaskAll},  {23, 19, 23, 19},       {23, 20, 23, 8},
        {23, 0, 23, 8},         {24, 30, 24, 30},       {25, 7, 25, 7},
        {26, 45, 26, 45},       {27, 0x123, 27, 0x23},  {28, 0, 28, 0},
        {28, -1, 28, 1000},     {29, 5, 29, 5},         {29, -5, 29, 1000},
        {30, 5, 30, 1},         {31, 7, 31, 1},         {33, 0, 33, 0},
        {34, 9, 34, 1},         {35, 0, 35, 30},        {35, 12, 35, 12},
        {37, 2500, 37, 2500},   {37, 7, 37, 0},         {38, 8, 38, 8},
        {44, 1, 44, 1},         {44, 2, 44, 0},         {45, 1, 45, 1},
        {46, 2, 46, 2},         {46, 3, 46, 0},         {47, -12, 47, -12},
        {48, 5, 48, 1},         {49, 199999, 49, 199999}, {49, 200000, 49, 100000},
        {49, -1, 49, 100000},   {51, 0, 51, 202},       {52, 3, 52, 3},
        {53, 0, 53, 0},         {53, -1, 53, 0},        {54, 5000, 54, 5000},
        {55, 1, 55, 1},         {56, 2, 56, 2},         {57, 4, 57, 4},
        {58, 499, 58, 499},     {58, 500, 58, 50},      {58, 0, 58, 50},
        {62, 45090, 62, 45090}, {62, 361000, 62, 0},    {62, -1, 62, 0},
        {62, 360360, 62, 360360}, {62, 90361, 62, 0},   {63, 77, 63, 77},
        {64, 1234567, 64, 1234567}, {65, -2097140, 65, -2097140}, {66, 5, 66, 5},
        {67, 3, 67, 3},         {68, 1, 68, 1},         {69, 0x1FF, 69, 0xFF},
        {72, 11, 72, 11},       {73, 12, 73, 12},       {74, 30, 74, 30},
        {75, 5, 75, 5},         {75, 141, 75, 0},       {76, 300, 76, 300},
        {77, 1, 77, 1},         {78, 10, 78, 10},       {78, 11, 78, 5},
        {79, 70, 79, 70},       {80, 0, 80, 0},         {81, 345600, 81, 345600},
        {82, 5000, 82, 5000},   {82, 5001, 82, 200},    {82, 0, 82, 200},
        {83, 30, 83, 30},       {83, 31, 83, 10},       {83, -1, 83, 10},
        {85, 1, 85, 0},         {86, 0, 86, 0},         {87, 0, 87, 0},
    };
    for (const Case& c : cases) {
        Solver s = NewSolver();
        kinra::RtkSendCommand(s.get(), c.command, c.value);
        EXPECT_EQ(kinra::RtkGetSetting(s.get(), c.query), c.expected)
            << "command " << c.command << " with " << c.value << ", query " << c.query;
    }
}

TEST(SettingsVocabulary, IdsOutsideTheVocabularyChangeNothing)
{
    Solver s = NewSolver();
    const std::vector<int> before = AllQueries(s.get());
    for (int id : {0, 13, 16, 32, 36, 39, 40, 41, 42, 43, 50, 59, 60, 61, 84, 88, -5, 1000})
        kinra::RtkSendCommand(s.get(), id, 12345);
    EXPECT_EQ(AllQueries(s.get()), before);
}

TEST(SettingsVocabulary, ProcessingModeChoosesTheAmbiguityWindows)
{
    struct Case {
        int value;
        int mode;
        int window;
        int secondWindow;
        double refLimitM;
    };
    const Case cases[] = {
        {1, 1, 15, 20, 0.5}, {5, 5, 11, 20, 0.5}, {0, 0, 15, 22, 0.1},
        {7, 0, 15, 22, 0.1}, {3, 3, 15, 20, 0.1}, {-2, 0, 15, 22, 0.1},
    };
    for (const Case& c : cases) {
        Solver s = NewSolver();
        kinra::RtkSendCommand(s.get(), 4, c.value);
        const kinra::RtkSettings& st = Ctx(s).Settings();
        EXPECT_EQ(kinra::RtkGetSetting(s.get(), 4), c.mode) << c.value;
        EXPECT_EQ(kinra::RtkGetSetting(s.get(), 74), c.window) << c.value;
        EXPECT_EQ(st.GetSecondWindow(), c.secondWindow) << c.value;
        EXPECT_DOUBLE_EQ(st.GetRefResidualLimit(), c.refLimitM) << c.value;
    }

    Solver s = NewSolver();
    kinra::RtkSendCommand(s.get(), 4, 0);
    kinra::RtkSendCommand(s.get(), 74, 40);
    EXPECT_EQ(Ctx(s).Settings().GetSecondWindow(), 60);
    kinra::RtkSendCommand(s.get(), 4, 2);
    kinra::RtkSendCommand(s.get(), 74, 40);
    EXPECT_EQ(Ctx(s).Settings().GetSecondWindow(), 40);
}

TEST(SettingsVocabulary, AntennaSetupFourNeedsAShortKnownSeparation)
{
    struct Case {
        int separationMm;
        int expectedCode;
    };
    const Case cases[] = {{0, 1}, {50, 1}, {51, 1}, {101, 4}, {238, 4}, {499, 4}, {500, 1}, {2000, 1}};
    for (const Case& c : cases) {
        Solver s = NewSolver();
        kinra::RtkSendCommand(s.get(), 18, c.separationMm);
        kinra::RtkSendCommand(s.get(), 19, 4);
        EXPECT_EQ(kinra::RtkGetSetting(s.get(), 19), c.expectedCode) << c.separationMm << " mm";
    }
}

TEST(SettingsVocabulary, SystemSwitchesAndReferenceSatellites)
{
    Solver s = NewSolver();
    const kinra::RtkSettings& st = Ctx(s).Settings();
    for (int code = 0; code <= 4; ++code)
        EXPECT_TRUE(st.IsSystemEnabled(code)) << code;
    EXPECT_FALSE(st.IsSystemEnabled(5));
    kinra::RtkSendCommand(s.get(), 22, 1);
    EXPECT_FALSE(st.IsSystemEnabled(1));
    EXPECT_FALSE(st.IsSystemEnabled(2));  // BDS-2 and BDS-3 share one switch
    EXPECT_TRUE(st.IsSystemEnabled(0));
    kinra::RtkSendCommand(s.get(), 21, 2);
    EXPECT_TRUE(st.IsSystemEnabled(1));

    kinra::RtkSendCommand(s.get(), 75, 5);    // GPS
    kinra::RtkSendCommand(s.get(), 75, 150);  // BDS-2
    kinra::RtkSendCommand(s.get(), 75, 40);   // GLONASS
    kinra::RtkSendCommand(s.get(), 75, 62);   // no system: ignored
    EXPECT_EQ(st.GetSystemByte(0), 5);
    EXPECT_EQ(st.GetSystemByte(1), 150);
    EXPECT_EQ(st.GetSystemByte(4), 40);
    EXPECT_EQ(st.GetSystemByte(5), 0);
    kinra::RtkSendCommand(s.get(), 75, 208);
    EXPECT_EQ(st.GetSystemByte(4), 0);
    EXPECT_EQ(st.GetSystemByte(0), 5);
    kinra::RtkSendCommand(s.get(), 75, 0);
    EXPECT_EQ(st.GetSystemByte(0), 0);
    EXPECT_EQ(st.GetSystemByte(1), 0);
}

TEST(SettingsVocabulary, LeapSecondsAndDataAge)
{
    Solver s = NewSolver();
    kinra::RtkSettings& st = Ctx(s).Settings();
    EXPECT_EQ(st.GetLeapSeconds(), 17);
    kinra::RtkSendCommand(s.get(), 11, 18);
    EXPECT_EQ(st.GetLeapSeconds(), 18);

    struct Case {
        int fixedAge;
        int ageMs;
        bool ok;
    };
    const Case cases[] = {{0, 1200000, true}, {0, 1200001, false}, {0, -1200000, true},
                          {1, 5, true},       {1, -5, true},       {1, 6, false}};
    for (const Case& c : cases)
        EXPECT_EQ(st.DataAgeOk(c.fixedAge, c.ageMs), c.ok) << c.fixedAge << ", " << c.ageMs;
}
