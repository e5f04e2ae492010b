// The time line rule on vectors of epoch times: which epochs of a file are
// read. The tests over real files damaged in every way are the document's;
// these pin the rule's shapes and edges (runs the file comes back from,
// runs at an end, ties, the week's limit), and hold the search to the rule
// over every line of small files.
#include "epochline/TimeLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "epochline/FilePace.h"

namespace {

using epochline::kWeekS;
using Times = std::vector<double>;
using Spans = std::vector<std::pair<size_t, size_t>>;  // first and last index kept, both included

constexpr double kHourS = 3600.0;
constexpr double kDayS = 86400.0;
constexpr double kYearS = 365 * kDayS;
constexpr double kStartS = 1316 * kWeekS + 6 * kDayS;  // 2 April 2005, 00:00:00

// `count` epochs every `stepS` from `fromS`.
Times Steady(size_t count, double stepS, double fromS = kStartS) {
    Times t;
    for (size_t i = 0; i < count; ++i) t.push_back(fromS + stepS * static_cast<double>(i));
    return t;
}

// An hour of epochs every 30 s.
Times Hour() { return Steady(120, 30.0); }

// 570 epochs every 15 s with twelve gaps of one to seventeen minutes, as
// the shared RINEX 3 file has them (the gaps follow these epochs).
Times FifteenSecondsWithGaps() {
    const struct {
        size_t after;
        double gapS;
    } gaps[] = {{251, 435}, {259, 120}, {295, 210}, {328, 540}, {350, 105}, {390, 60},  {438, 465},
                {448, 300}, {480, 330}, {495, 1020}, {518, 255}, {530, 510}};
    Times t = {kStartS};
    for (size_t i = 1; i < 570; ++i) {
        double step = 15.0;
        for (const auto& gap : gaps)
            if (gap.after == i - 1) step = gap.gapS;
        t.push_back(t.back() + step);
    }
    return t;
}

// A drone's log at 5 Hz across the week's turn.
Times FiveHertzAcrossTheWeek() { return Steady(600, 0.2, 1709 * kWeekS - 60.0); }

Times Moved(Times t, size_t first, size_t count, double byS) {
    for (size_t i = first; i < first + count; ++i) t[i] += byS;
    return t;
}

Times Joined(Times a, const Times& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Times Slice(const Times& t, size_t first, size_t end) {
    return Times(t.begin() + static_cast<std::ptrdiff_t>(first), t.begin() + static_cast<std::ptrdiff_t>(end));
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

struct Shape {
    std::string what;
    Times times;
    Spans kept;
};

void ExpectKept(const std::vector<Shape>& shapes) {
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(Shown(epochline::OnTimeLine(s.times)), Shown(Marked(s.times.size(), s.kept)));
    }
}

// The rows on a GEONET-like hour (epochs 35-84, the middle third
// 40-79, epochs 110-115), on a 15 s file with gaps (its middle third) and
// on a 5 Hz log across the week's turn (its middle third): after each run
// the file comes back to where it left off, so the run drops, as long as
// or longer than the good part after it, moved by hours or by more than a
// week.
TEST(TimeLine, RunsTheFileComesBackFromDropWhateverTheirLength) {
    std::vector<Shape> shapes;
    const struct {
        const char* what;
        double byS;
    } offsets[] = {{"two hours", 2 * kHourS}, {"a day", kDayS},  {"six days", 6 * kDayS},
                   {"eight days", 8 * kDayS}, {"a year", kYearS}};
    for (const auto& offset : offsets)
        for (const double sign : {1.0, -1.0}) {
            const std::string how = std::string(offset.what) + (sign > 0 ? " ahead" : " back");
            const double by = sign * offset.byS;
            shapes.push_back({"epochs 35-84 " + how, Moved(Hour(), 35, 50, by), {{0, 34}, {85, 119}}});
            shapes.push_back({"the middle third " + how, Moved(Hour(), 40, 40, by), {{0, 39}, {80, 119}}});
            shapes.push_back({"epochs 110-115 " + how, Moved(Hour(), 110, 6, by), {{0, 109}, {116, 119}}});
            shapes.push_back({"the middle third of a 15 s file with gaps " + how,
                              Moved(FifteenSecondsWithGaps(), 190, 190, by), {{0, 189}, {380, 569}}});
            shapes.push_back({"the middle third of a 5 Hz log across the week's turn " + how,
                              Moved(FiveHertzAcrossTheWeek(), 200, 200, by), {{0, 199}, {400, 599}}});
        }
    shapes.push_back({"a day at 1 Hz, an hour of it two hours ahead",
                      Moved(Steady(86400, 1.0), 40000, 3600, 2 * kHourS), {{0, 39999}, {43600, 86399}}});
    shapes.push_back({"two runs, one ahead, one back", Moved(Moved(Hour(), 20, 30, 2 * kHourS), 70, 30, -kDayS),
                      {{0, 19}, {50, 69}, {100, 119}}});
    shapes.push_back({"a run back into the file's own span", Moved(Hour(), 60, 6, -1200), {{0, 59}, {66, 119}}});
    shapes.push_back({"a run ahead into the good part after it", Moved(Hour(), 57, 6, 1200), {{0, 56}, {63, 119}}});
    ExpectKept(shapes);
}

// Where the run is not the smaller, or the file does not come back to the
// epoch it left, the line keeps the larger part: at an end, a run that
// still goes forward within a week is a gap.
TEST(TimeLine, ElseTheLargerPartStays) {
    Times reversed = Hour();
    std::reverse(reversed.begin(), reversed.end());
    const Times longRun = Moved(Steady(120, 30.0), 10, 100, 2 * kHourS);
    // The good part after the run comes ten minutes after its place.
    const Times returnAfterAGap = Joined(Moved(Slice(Hour(), 0, 85), 35, 50, 2 * kHourS),
                                         Slice(Moved(Hour(), 85, 35, 600), 85, 120));
    ExpectKept({
        {"no epoch", {}, {}},
        {"one epoch", {kStartS}, {{0, 0}}},
        {"a run longer than the line it interrupts stays alone", longRun, {{10, 109}}},
        {"a run as long as the line it interrupts: the line that starts first",
         Moved(Steady(80, 30.0), 20, 40, 2 * kHourS), {{0, 19}, {60, 79}}},
        {"the good part comes back after a gap: the larger set", returnAfterAGap, {{0, 84}}},
        {"epochs in reverse order keep the first in the file", reversed, {{0, 0}}},
        {"two epochs going back, a tie, keep the first", {10, 0}, {{0, 0}}},
        {"the first six a year ahead", Moved(Hour(), 0, 6, kYearS), {{6, 119}}},
        {"the last six a year ahead: forward, but a year from the rest", Moved(Hour(), 114, 6, kYearS), {{0, 113}}},
        {"the first six a year back: forward, but a year from the rest", Moved(Hour(), 0, 6, -kYearS), {{6, 119}}},
        {"the last six a year back", Moved(Hour(), 114, 6, -kYearS), {{0, 113}}},
        {"the last six twenty minutes ahead: a gap", Moved(Hour(), 114, 6, 1200), {{0, 119}}},
        {"the first six a day back: a gap", Moved(Hour(), 0, 6, -kDayS), {{0, 119}}},
        {"the first six a week back", Moved(Hour(), 0, 6, -kWeekS), {{6, 119}}},
        {"the last half two hours back", Moved(Hour(), 60, 60, -2 * kHourS), {{0, 59}}},
        // Dated less than its own span away, the run overlaps ten good
        // epochs: times alone cannot sort it out, and the larger set wins.
        {"a quarter in the middle five minutes ahead", Moved(Hour(), 45, 30, 300), {{0, 74}, {85, 119}}},
        {"a week apart exactly", {0, kWeekS}, {{0, 1}}},
        {"a week and a millisecond apart: the first of equal pieces", {0, kWeekS + 0.001}, {{0, 0}}},
        {"the larger of two pieces a month apart", {0, 30, 30 * kDayS, 30 * kDayS + 30, 30 * kDayS + 60}, {{2, 4}}},
        {"the largest of three pieces", Joined(Joined({-kYearS}, Hour()), {kStartS + kYearS, kStartS + kYearS + 1}),
         {{1, 120}}},
    });
}

// Shapes of real files keep every epoch, or the first copy of one written
// twice; a damaged epoch drops alone.
TEST(TimeLine, RealShapesStayWhole) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Times blockTwice = Joined(Joined(Slice(Hour(), 0, 80), Slice(Hour(), 40, 80)), Slice(Hour(), 80, 120));
    // Epoch 90 dated between epochs 50 and 51, not on the file's 30 s.
    Times stray = Hour();
    stray[90] = kStartS + 50.3 * 30.0;
    ExpectKept({
        {"an epoch twice keeps its first copy", {0, 30, 30, 60}, {{0, 1}, {3, 3}}},
        {"the body written twice keeps the first", Joined(Hour(), Hour()), {{0, 119}}},
        {"a block written twice keeps its first copy", blockTwice, {{0, 79}, {120, 159}}},
        {"two days joined in order", Joined(Hour(), Moved(Hour(), 0, 120, kDayS)), {{0, 239}}},
        {"a gap of six days", Moved(Hour(), 60, 60, 6 * kDayS), {{0, 119}}},
        {"a gap of hours, three epochs after it", Joined(Hour(), Steady(3, 30.0, kStartS + 5 * kHourS)), {{0, 122}}},
        {"midnight at 5 Hz", Steady(600, 0.2, kStartS - 60.0), {{0, 599}}},
        {"the week's turn at 5 Hz", FiveHertzAcrossTheWeek(), {{0, 599}}},
        {"a 15 s file with gaps", FifteenSecondsWithGaps(), {{0, 569}}},
        {"1 s, then 30 s, then 1 s", Joined(Joined(Steady(100, 1.0), Steady(60, 30.0, kStartS + 100)),
                                            Steady(100, 1.0, kStartS + 1900)),
         {{0, 259}}},
        {"a clock's millisecond jumps", Moved(Moved(Hour(), 19, 101, 0.001), 40, 80, 0.001), {{0, 119}}},
        {"an epoch dated between two others later in the file", stray, {{0, 89}, {91, 119}}},
        {"one in the middle two hours ahead", Moved(Hour(), 60, 1, 2 * kHourS), {{0, 59}, {61, 119}}},
        {"times that are no finite number", {0, 30, nan, 90, inf, 150}, {{0, 1}, {3, 3}, {5, 5}}},
        {"two epochs", {0, 30}, {{0, 1}}},
        {"three, the middle one a year ahead", {0, kYearS, 60}, {{0, 0}, {2, 2}}},
        {"four, two days between the halves", {0, 30, 2 * kDayS + 60, 2 * kDayS + 90}, {{0, 3}}},
        {"five, the middle one two hours ahead", {0, 30, 2 * kHourS + 60, 90, 120}, {{0, 1}, {3, 4}}},
        {"five, the last two two days ahead", {0, 30, 60, 2 * kDayS + 90, 2 * kDayS + 120}, {{0, 4}}},
    });
}

// The rule as stated, line by line: the epochs on a line go forward in the
// file and in time, within a week of each other; an epoch where the file
// comes back to one of those dated just before it follows one of those;
// any other follows an epoch the file has neither moved on from nor come
// back to before it. The longest line, then the one starting first, then
// the one whose epochs come first.
class RuleAsStated {
public:
    explicit RuleAsStated(const Times& t) : m_t(t), m_pace(epochline::PaceOf(t)) {}

    bool MayFollow(size_t i, size_t k) const {
        if (!(m_t[i] < m_t[k]) || m_t[k] - m_t[i] > kWeekS) return false;
        double last = -std::numeric_limits<double>::infinity();
        for (size_t j = 0; j < m_t.size(); ++j)
            if (std::isfinite(m_t[j]) && m_t[j] < m_t[k]) last = std::max(last, m_t[j]);
        bool comesBackToLast = false;
        for (size_t j = 0; j < k; ++j)
            comesBackToLast |= m_t[j] == last && m_t[k] - last <= kWeekS && ComesBackTo(j, k);
        if (comesBackToLast) return m_t[i] == last;
        for (size_t c = 0; c < m_t.size(); ++c) {
            if (!(m_t[i] < m_t[c] && m_t[c] < m_t[k])) continue;
            if (m_pace.previous[c] == i || (c > i && ComesBackTo(i, c))) return false;
        }
        return true;
    }

private:
    bool ComesBackTo(size_t i, size_t k) const {
        return std::abs(m_pace.jumpOutS[i] + m_pace.jumpInS[k]) <= m_pace.toleranceS;
    }

    const Times& m_t;
    epochline::FilePace m_pace;
};

struct LineKey {
    size_t count = 0, first = 0, placeSum = 0;
    bool operator<(const LineKey& o) const {  // the worse line
        if (count != o.count) return count < o.count;
        if (first != o.first) return first > o.first;
        return placeSum > o.placeSum;
    }
    bool operator==(const LineKey& o) const = default;
};

// Of the epochs marked, the key of their line, or nothing where they are
// no line the rule allows.
std::optional<LineKey> KeyOfLine(const RuleAsStated& rule, const Times& t, uint32_t marked) {
    LineKey key;
    size_t before = t.size();
    for (size_t i = 0; i < t.size(); ++i) {
        if (!(marked >> i & 1u)) continue;
        if (!std::isfinite(t[i]) || (before < t.size() && !rule.MayFollow(before, i))) return std::nullopt;
        if (key.count++ == 0) key.first = i;
        key.placeSum += i;
        before = i;
    }
    return key;
}

// Small damaged files, every line of each against the one the search finds.
TEST(TimeLine, FindsTheBestLineTheRuleAllows) {
    std::mt19937 random(20251217);
    const double offsets[] = {-2 * kWeekS, -kDayS, -2 * kHourS, -150, -60, -30, 9, 30, 60, 150, 2 * kHourS, kDayS,
                              2 * kWeekS};
    for (int trial = 0; trial < 3000; ++trial) {
        const size_t n = 2 + random() % 9;
        Times t = Steady(n, trial % 2 ? 30.0 : 1.0);
        for (unsigned damage = random() % 4; damage-- > 0;) {
            const size_t first = random() % n, end = std::min(n, first + 1 + random() % n);
            const double by = offsets[random() % std::size(offsets)] / (trial % 2 ? 1.0 : 30.0);
            switch (random() % 4) {
                case 0: t = Moved(t, first, end - first, by); break;
                case 1: t[first] = t[random() % n]; break;
                case 2: t[first] = std::numeric_limits<double>::quiet_NaN(); break;
                default: t = Moved(t, first, n - first, std::abs(by)); break;
            }
        }
        const RuleAsStated rule(t);
        LineKey best;
        for (uint32_t marked = 1; marked < (1u << n); ++marked)
            if (const auto key = KeyOfLine(rule, t, marked); key && best < *key) best = *key;
        const std::vector<bool> on = epochline::OnTimeLine(t);
        uint32_t found = 0;
        for (size_t i = 0; i < n; ++i) found |= on[i] ? 1u << i : 0u;
        const auto key = KeyOfLine(rule, t, found);
        ASSERT_TRUE(key.has_value()) << "trial " << trial << ": the line found is none the rule allows";
        ASSERT_EQ(*key, best) << "trial " << trial << ": found" << Shown(on);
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
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(epochline::DatedNextTo(c.previousS, c.secondOfWeek), c.datedS) << c.what;
}

}  // namespace
