// The time line rule on small vectors of epoch times: which epochs of a
// file are read. The tests over real files damaged in every way are the
// document's; these pin the rule's edges (ties, the week's limit, pieces).
#include "epochline/TimeLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using epochline::kWeekS;
using Times = std::vector<double>;
using Spans = std::vector<std::pair<size_t, size_t>>;  // first and last index kept, both included

constexpr double kDayS = 86400.0;
constexpr double kYearS = 365 * kDayS;
constexpr double kStartS = 1316 * kWeekS + 6 * kDayS;  // 2 April 2005, 00:00:00

// An hour of epochs every 30 s.
Times Hour() {
    Times t;
    for (int i = 0; i < 120; ++i) t.push_back(kStartS + 30.0 * i);
    return t;
}

Times Moved(Times t, size_t first, size_t count, double byS) {
    for (size_t i = first; i < first + count; ++i) t[i] += byS;
    return t;
}

Times Joined(Times a, const Times& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<bool> Marked(size_t size, const Spans& spans) {
    std::vector<bool> on(size, false);
    for (const auto& [first, last] : spans)
        for (size_t i = first; i <= last; ++i) on[i] = true;
    return on;
}

std::string Shown(const std::vector<bool>& on) {
    std::string text;
    for (size_t i = 0; i < on.size(); ++i) {
        if (!on[i] || (i > 0 && on[i - 1])) continue;
        size_t last = i;
        while (last + 1 < on.size() && on[last + 1]) ++last;
        text += " " + std::to_string(i) + "-" + std::to_string(last);
    }
    return text.empty() ? " none" : text;
}

TEST(TimeLine, KeepsTheLargestForwardSetEarliestFirstWithinAWeek) {
    Times reversed = Hour();
    std::reverse(reversed.begin(), reversed.end());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        Times times;
        Spans kept;
    } cases[] = {
        {"no epoch", {}, {}},
        {"one epoch", {kStartS}, {{0, 0}}},
        {"an epoch twice keeps its first copy", {0, 30, 30, 60}, {{0, 1}, {3, 3}}},
        {"the body written twice keeps the first", Joined(Hour(), Hour()), {{0, 119}}},
        {"epochs in reverse order keep the first in the file", reversed, {{0, 0}}},
        {"two epochs going back, a tie, keep the first", {10, 0}, {{0, 0}}},
        {"an epoch that is no number", {0, 30, nan, 90}, {{0, 1}, {3, 3}}},
        {"one in the middle two hours ahead", Moved(Hour(), 60, 1, 7200), {{0, 59}, {61, 119}}},
        {"the first six a year ahead", Moved(Hour(), 0, 6, kYearS), {{6, 119}}},
        {"the last six a year ahead: forward, but a year from the rest", Moved(Hour(), 114, 6, kYearS),
         {{0, 113}}},
        {"the first six a year back: forward, but a year from the rest", Moved(Hour(), 0, 6, -kYearS),
         {{6, 119}}},
        {"the last six a year back", Moved(Hour(), 114, 6, -kYearS), {{0, 113}}},
        {"a quarter in the middle twenty minutes ahead", Moved(Hour(), 45, 30, 1200), {{0, 44}, {75, 119}}},
        {"a quarter in the middle twenty minutes back", Moved(Hour(), 45, 30, -1200), {{0, 44}, {75, 119}}},
        // Dated less than its own length away, the run overlaps ten good
        // epochs: by their times alone it cannot be told from them, and
        // the line keeps the more epochs.
        {"a quarter in the middle five minutes ahead", Moved(Hour(), 45, 30, 300), {{0, 74}, {85, 119}}},
        // Going forward within a week, a damaged run at an end is a gap.
        {"the last six twenty minutes ahead", Moved(Hour(), 114, 6, 1200), {{0, 119}}},
        {"the first six a day back", Moved(Hour(), 0, 6, -kDayS), {{0, 119}}},
        {"the first six a week back", Moved(Hour(), 0, 6, -kWeekS), {{6, 119}}},
        {"two days joined in order", Joined(Hour(), Moved(Hour(), 0, 120, kDayS)), {{0, 239}}},
        {"a gap of six days", Moved(Hour(), 60, 60, 6 * kDayS), {{0, 119}}},
        {"a week apart exactly", {0, kWeekS}, {{0, 1}}},
        {"a week and a millisecond apart: the first of equal pieces", {0, kWeekS + 0.001}, {{0, 0}}},
        {"the larger of two pieces a month apart", {0, 30, 30 * kDayS, 30 * kDayS + 30, 30 * kDayS + 60},
         {{2, 4}}},
        {"the largest of three pieces", Joined(Joined({-kYearS}, Hour()), {kStartS + kYearS, kStartS + kYearS + 1}),
         {{1, 120}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<bool> on = epochline::OnTimeLine(c.times);
        EXPECT_EQ(Shown(on), Shown(Marked(c.times.size(), c.kept)));
    }
}

TEST(TimeLine, SecondsOfWeekAreDatedNextToTheEpochBefore) {
    const double week = 1709 * kWeekS;
    const struct {
        const char* what;
        double previousS, secondOfWeek, datedS;
    } cases[] = {
        {"a second later", week + 100, 101, week + 101},
        {"across the week's turn", week + 604799, 0.2, week + kWeekS + 0.2},
        {"back across the turn", week + kWeekS + 1, 604799, week + 604799},
        {"a damaged second two hours ahead", week + 1000, 8200, week + 8200},
        {"four days ahead reads as three back", week + 1000, 1000 + 4 * kDayS, week + 1000 - 3 * kDayS},
        {"half a week ahead stays in the week", week, kWeekS / 2, week + kWeekS / 2},
        {"half a week back stays in the week", week + kWeekS / 2, 0, week},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(epochline::DatedNextTo(c.previousS, c.secondOfWeek), c.datedS) << c.what;
}

}  // namespace
