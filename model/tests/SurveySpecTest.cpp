#include "model/SurveySpec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "core/EnumTexts.h"

namespace {

constexpr double kUntouched = -123.0;

struct SpecCase {
    int code;
    const char* grade;
    std::vector<double> values;
};

const SpecCase kSpecs[] = {
    {0, "全球定位规范AA级-2001", {3, 0.01, 1000}},
    {5, "全球定位规范E级-2001", {10, 20, 5}},
    {6, "全球定位规范B级-2009", {5, 10, 50}},
    {9, "全球定位规范E级-2009", {20, 40, 3}},
    {10, "城市测量规范CORS-2010", {2, 1, 40, 800000}},
    {21, "上海工建规范三级-2013", {10, 10, 0.3, 6000}},
    {27, "公路勘测规范二级-2007", {10, 5, 0.3, 10000}},
    {28, "铁路测量规范特等-2008", {5, 1, 0.5, 1000000}},
    {33, "铁路测量规范五等-2008", {10, 2, 3, 30000}},
    {34, "高铁测量规范一等-2009", {5, 1, 0.9, 500000, 250000}},
    {38, "高铁测量规范五等-2009", {10, 2, 3, 70000, 40000}},
    {39, "未知", {}},
    {-1, "未知", {}},
};

class SurveySpec : public ::testing::TestWithParam<SpecCase> {};

TEST_P(SurveySpec, ValuesOfGradeAndUntouchedRest) {
    const SpecCase& c = GetParam();
    const SurveySpecTable table;
    double v[5] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
    table.GetSpecValues(c.code, v[0], v[1], v[2], v[3], v[4]);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(v[i], i < c.values.size() ? c.values[i] : kUntouched) << "value " << i + 1;
    EXPECT_EQ(GetSurveySpecName(c.code), c.grade);
}

INSTANTIATE_TEST_SUITE_P(Grades, SurveySpec, ::testing::ValuesIn(kSpecs));

// Every grade's weakest-side denominator is a whole number well above 1000
// and the last value of grades 10-38: a shifted table would break this.
TEST(SurveySpecTable, WeakestSideIsLastOfEveryNetworkGrade) {
    const SurveySpecTable table;
    for (int code = 10; code <= 38; ++code) {
        double v[5] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
        table.GetSpecValues(code, v[0], v[1], v[2], v[3], v[4]);
        const int last = code <= 33 ? 3 : 4;
        EXPECT_GE(v[last], 4000) << code;
        EXPECT_LE(v[2], 40) << code;
        if (last == 3) {
            EXPECT_EQ(v[4], kUntouched) << code;
        }
    }
}

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

TEST(SetLevelStep, SeriesColours) {
    // Without a reset the state stays black. The series is process-wide and
    // cannot be put back, so this is seen in a program started afresh for it
    // ("threadsafe" death-test children re-run the program for this test).
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(SetLevelStep(0) == Rgb(0, 0, 0) && SetLevelStep(0) == Rgb(0, 0, 0) ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);

    const uint32_t first[] = {Rgb(0, 0, 255),   Rgb(0, 255, 0),   Rgb(0, 255, 255), Rgb(255, 0, 0),
                              Rgb(255, 0, 255), Rgb(255, 255, 0), Rgb(255, 255, 255), Rgb(0, 0, 0),
                              Rgb(0, 0, 128),   Rgb(0, 0, 255),   Rgb(0, 128, 0)};
    EXPECT_EQ(SetLevelStep(1), first[0]);
    for (size_t i = 1; i < std::size(first); ++i) EXPECT_EQ(SetLevelStep(0), first[i]) << i;

    // step 2 covers the 27 combinations of 0, 128, 255 (black closing the
    // round), then step 1 all 125 of the five levels, and stays there
    for (int call = 12; call < 35; ++call) SetLevelStep(0);
    EXPECT_EQ(SetLevelStep(0), Rgb(0, 0, 0));
    EXPECT_EQ(SetLevelStep(0), Rgb(0, 0, 64));
    for (int i = 1; i < 125; ++i) SetLevelStep(0);
    EXPECT_EQ(SetLevelStep(0), Rgb(0, 0, 64));
    EXPECT_EQ(SetLevelStep(0), Rgb(0, 0, 128));
    EXPECT_EQ(SetLevelStep(1), Rgb(0, 0, 255));
}

}  // namespace
