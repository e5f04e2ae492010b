// The time line rule on vectors of epoch times: which epochs of a file are
// read. The tests over real files damaged in every way are the document's;
// these pin the rule's shapes and edges (runs the file comes back from,
// runs at an end, ties, the week's limit), and hold the search to the rule
// over every line of small files.
#include "epochline/TimeLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <span>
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

// The file missed epochs, or has a gap, of `gapS` before `epoch`.
Times GapBefore(const Times& t, size_t epoch, double gapS) { return Moved(t, epoch, t.size() - epoch, gapS); }

// A day at 30 s.
Times Day() { return Steady(2880, 30.0); }

// Sessions at 30 s, each a day from the first and so many hours long, in
// that order in the file, each from the same time of day.
Times Sessions(std::initializer_list<std::pair<double, double>> daysAndHours) {
    Times t;
    for (const auto& [day, hours] : daysAndHours)
        for (const double epoch : Steady(static_cast<size_t>(hours * 120), 30.0, kStartS + day * kDayS))
            t.push_back(epoch);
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

void ExpectKept(const std::vector<Shape>& shapes,
                std::vector<bool> (*onLine)(std::span<const double>) = epochline::OnTimeLine) {
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(Shown(onLine(s.times)), Shown(Marked(s.times.size(), s.kept)));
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

// The file comes back from a run as well where epochs it missed, or a gap
// of it, meet the run's start, its end or both, as long as they take at
// most a quarter of the time between the epochs around the run: one or
// three missed epochs at the ends of the rows on the hour (runs of
// 6 to 50 epochs; one for the six), ten minutes at the ends of 90-minute
// runs of six hours at 30 s (longer than the hour beside them), an hour at
// one end of four-hour runs of a day at 30 s (longer than the three hours
// beside them), the 15 s file's own gaps at the ends of its runs, one
// missed 5 Hz epoch around the middle third of the log across the week's
// turn. Each is moved two hours to a year ahead or back (the four-hour
// runs a day or more, beyond their own span): the run drops, every other
// epoch stays.
TEST(TimeLine, RunsTheFileComesBackFromAcrossMissedEpochsOrAGap) {
    struct Gap {
        const char* what;
        double s;
    };
    const Gap one{"one epoch", 30}, three{"three epochs", 90}, tenMinutes{"ten minutes", 600};
    const Gap anHour{"an hour", kHourS};
    struct Ends {
        const char* what;
        bool atStart, atEnd;
    };
    const Ends before{"before it", true, false}, after{"after it", false, true}, both{"at both ends", true, true};
    struct Run {
        std::string what;
        Times file;
        size_t first, end;
        std::vector<Gap> gaps;
        std::vector<Ends> ends;
        double movedAtLeastS;
    };
    const Times sixHours = Steady(720, 30.0);
    const std::vector<Run> runs = {
        {"epochs 35-84 of the hour", Hour(), 35, 85, {one, three}, {before, after, both}, 0},
        {"epochs 40-79 of the hour", Hour(), 40, 80, {one, three}, {before, after, both}, 0},
        {"epochs 110-115 of the hour", Hour(), 110, 116, {one}, {before, after, both}, 0},
        {"90 minutes after the first hour of six", sixHours, 120, 300, {tenMinutes}, {before, after, both}, 0},
        {"90 minutes before the last hour of six", sixHours, 420, 600, {tenMinutes}, {before, after, both}, 0},
        {"four hours from the third of a day", Day(), 360, 840, {anHour}, {before, after}, kDayS},
        {"four hours to the third hour before the end of a day", Day(), 2040, 2520, {anHour}, {before, after}, kDayS},
        {"the 5 Hz log's middle third", FiveHertzAcrossTheWeek(), 200, 400, {{"one epoch", 0.2}},
         {before, after, both}, 0},
    };
    const struct {
        const char* what;
        double byS;
    } offsets[] = {{"two hours", 2 * kHourS}, {"a day", kDayS},  {"six days", 6 * kDayS},
                   {"eight days", 8 * kDayS}, {"a year", kYearS}};
    std::vector<Shape> shapes;
    const auto add = [&](const std::string& what, const Times& file, size_t first, size_t end, double byS) {
        shapes.push_back({what, Moved(file, first, end - first, byS), {{0, first - 1}, {end, file.size() - 1}}});
    };
    for (const auto& offset : offsets)
        for (const double sign : {1.0, -1.0}) {
            const std::string how = std::string(offset.what) + (sign > 0 ? " ahead" : " back");
            for (const Run& run : runs) {
                if (offset.byS < run.movedAtLeastS) continue;
                for (const Gap& gap : run.gaps)
                    for (const Ends& at : run.ends) {
                        Times file = run.file;
                        if (at.atStart) file = GapBefore(file, run.first, gap.s);
                        if (at.atEnd) file = GapBefore(file, run.end, gap.s);
                        add(run.what + " " + how + ", " + gap.what + " missed " + at.what, file, run.first,
                            run.end, sign * offset.byS);
                    }
            }
            // The 15 s file's gaps after its epochs 251, 295 and 495.
            add("15 s, epochs 35-251 " + how, FifteenSecondsWithGaps(), 35, 252, sign * offset.byS);
            add("15 s, epochs 296-495 " + how, FifteenSecondsWithGaps(), 296, 496, sign * offset.byS);
        }
    // The 50 of 120 two hours ahead, the good part after them five
    // minutes late.
    add("the good part comes back five minutes late", GapBefore(Hour(), 85, 300), 35, 85, 2 * kHourS);
    // Sessions joined out of order read so too where the later day's fills
    // three quarters of the time between the other two, which outnumber
    // it: times alone do not tell them from a run dated a day away with two
    // hours missed at its ends.
    shapes.push_back({"sessions of twelve, ten and one hours on days 1, 3, 2",
                      Sessions({{0, 12}, {2, 10}, {1, 1}}), {{0, 1439}, {2640, 2759}}});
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
    const Times returnAfterAGap = GapBefore(Moved(Hour(), 35, 50, 2 * kHourS), 85, 600);
    // Four hours to the third hour before the end of a day, a day ahead,
    // an hour missed at each end.
    const Times hoursMissedAtBothEnds =
        GapBefore(GapBefore(Moved(Day(), 2040, 480, kDayS), 2040, kHourS), 2520, kHourS);
    // A run of 100 minutes two hours ahead, an hour missed after it.
    const Times returnAmongTheRun = GapBefore(Moved(Steady(480, 30.0), 60, 200, 2 * kHourS), 260, kHourS);
    // Ten minutes missed, forty minutes of epochs, then the file goes back
    // ten minutes (or a step less) and writes the block's last ten minutes
    // again: the block, longer than the gap, overlaps the epochs after it.
    const auto blockAfterAGap = [](double backS) {
        return Joined(Joined(Steady(40, 30.0), Steady(80, 30.0, kStartS + 1800)),
                      Steady(60, 30.0, kStartS + 1800 + 80 * 30.0 - backS));
    };
    ExpectKept({
        {"no epoch", {}, {}},
        {"one epoch", {kStartS}, {{0, 0}}},
        {"a run longer than the line it interrupts stays alone", longRun, {{10, 109}}},
        {"a run as long as the line it interrupts: the line that starts first",
         Moved(Steady(80, 30.0), 20, 40, 2 * kHourS), {{0, 19}, {60, 79}}},
        {"the good part comes back after more than a quarter of the time the file is away: the larger set",
         returnAfterAGap, {{0, 84}}},
        {"an hour missed at each end of a four-hour run: the larger set", hoursMissedAtBothEnds, {{0, 2519}}},
        {"the file comes back among the run's dates: the larger set", returnAmongTheRun, {{0, 259}, {380, 479}}},
        {"a block after a gap, then the file back as far: the block stays", blockAfterAGap(600),
         {{0, 119}, {140, 179}}},
        {"a block after a gap, then the file back a step less far: the block stays", blockAfterAGap(570),
         {{0, 119}, {139, 179}}},
        {"three days joined 1, 3, 2: no day fits between the other two", Sessions({{0, 24}, {2, 24}, {1, 24}}),
         {{0, 5759}}},
        {"sessions of two, four and one hours on days 1, 3, 2", Sessions({{0, 2}, {2, 4}, {1, 1}}), {{0, 719}}},
        {"sessions of ten, ten and one hours on days 1, 3, 2: the third day's fills less than three quarters of "
         "the time between the others",
         Sessions({{0, 10}, {2, 10}, {1, 1}}), {{0, 2399}}},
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

// Small files, three to six epochs, most of whose steps forward are the
// jumps into and out of epochs dated away: the file's step is the pace at
// which it goes on past those (FilePace.h), so the file comes back from
// each of them and an epoch dated away never wins a tie against the file's
// own step. Each epoch in turn, and each two or three inside the file
// fewer than the rest, dated twenty minutes to a year ahead or back, in a
// file at 1 s, 30 s and 5 Hz: the damaged epochs drop, except one at an end
// that still goes forward within a week of the rest (a gap).
TEST(TimeLine, AnEpochDatedAwayNeverWinsATieInASmallFile) {
    std::vector<Shape> shapes = {
        {"three, the middle one two hours late", {0, 2 * kHourS + 30, 60}, {{0, 0}, {2, 2}}},
        {"five, the second and fourth two hours late", {0, 2 * kHourS + 30, 60, 2 * kHourS + 90, 120},
         {{0, 0}, {2, 2}, {4, 4}}},
        {"four, the second and third two hours late", {0, 2 * kHourS + 30, 2 * kHourS + 60, 90}, {{0, 0}, {3, 3}}},
        {"four, the third two hours late", {0, 30, 2 * kHourS + 60, 90}, {{0, 1}, {3, 3}}},
    };
    const double offsets[] = {1200, 2 * kHourS, kDayS, 6 * kDayS, 8 * kDayS, kYearS};
    for (const double stepS : {1.0, 30.0, 0.2})
        for (const double offset : offsets)
            for (const double byS : {offset, -offset})
                for (size_t n = 3; n <= 6; ++n)
                    for (uint32_t damaged = 1; damaged < (1u << n); ++damaged) {
                        const size_t count = static_cast<size_t>(std::popcount(damaged));
                        const bool atAnEnd = (damaged & 1u) || (damaged >> (n - 1) & 1u);
                        if (count > 1 && (atAnEnd || 2 * count >= n)) continue;
                        Times t = Steady(n, stepS);
                        std::vector<bool> kept(n, true);
                        std::string what = std::to_string(n) + " epochs at " + std::to_string(stepS) + " s, ";
                        for (size_t i = 0; i < n; ++i) {
                            if (!(damaged >> i & 1u)) continue;
                            t[i] += byS;
                            what += std::to_string(i) + " ";
                            const bool forwardAtAnEnd = (i == 0 && byS < 0) || (i == n - 1 && byS > 0);
                            kept[i] = forwardAtAnEnd && offset + stepS * static_cast<double>(n - 1) <= kWeekS;
                        }
                        what += "moved by " + std::to_string(byS) + " s";
                        Spans spans;
                        for (size_t i = 0; i < n; ++i)
                            if (kept[i]) spans.push_back({i, i});
                        shapes.push_back({what, t, spans});
                    }
    ExpectKept(shapes);
}

// Where nothing tells the file's own step or which epochs it keeps to,
// the line that starts first stays: two epochs going back (either may be
// the damaged one), and a file whose halves each go at the same step,
// dated hours apart.
TEST(TimeLine, WhereTheStepCannotBeToldTheFirstLineStays) {
    ExpectKept({
        {"two epochs, the second two hours late: a gap", {0, 2 * kHourS + 30}, {{0, 1}}},
        {"two epochs, the second two hours early", {0, 30 - 2 * kHourS}, {{0, 0}}},
        {"two epochs, the first two hours late", {2 * kHourS, 30}, {{0, 0}}},
        {"four, the first two two hours late", {2 * kHourS, 2 * kHourS + 30, 60, 90}, {{0, 1}}},
        {"four, the first and third two hours late", {2 * kHourS, 30, 2 * kHourS + 60, 90}, {{0, 0}, {2, 2}}},
        {"six, every other one from the first two hours late",
         {2 * kHourS, 30, 2 * kHourS + 60, 90, 2 * kHourS + 120, 150}, {{0, 0}, {2, 2}, {4, 4}}},
    });
}

// Epochs [first, first + count) of `t` as a receiver whose clock reset at
// the first of them dates them: from 1980-01-06 00:00, at the file's pace.
Times Reset(Times t, size_t first, size_t count) {
    const double resetS = t[first];
    for (size_t i = first; i < first + count; ++i) t[i] -= resetS;
    return t;
}

// A file whose epochs each carry their own week: an epoch in week 0 is
// undated and never outvotes the dated ones, however many, wherever they
// lie, whatever their dates within week 0 (counted from 0 at the reset or
// keeping their time of day); a file of undated epochs only keeps its line
// among them, as any file. A stream dated as a whole has no undated epochs:
// dated from week 0 for want of a week, it keeps its epochs across the turn
// into week 1.
TEST(TimeLine, UndatedEpochsNeverOutvoteDatedOnes) {
    const double dayOf2005 = std::floor(kStartS / kDayS) * kDayS;
    Times timeOfDay = Hour();  // its last 72 epochs on 1980-01-06
    for (size_t i = 48; i < 120; ++i) timeOfDay[i] -= dayOf2005;
    Times everyOther = Hour();
    Spans everyOtherKept;
    for (size_t i = 0; i < 120; i += 2) {
        everyOther[i + 1] = std::fmod(everyOther[i + 1], kWeekS);
        everyOtherKept.push_back({i, i});
    }
    const std::vector<Shape> shapes = {
        {"the last 72 reset", Reset(Hour(), 48, 72), {{0, 47}}},
        {"the last 72 on 1980-01-06 at their time of day", timeOfDay, {{0, 47}}},
        {"the first 80 undated until the clock is set", Reset(Hour(), 0, 80), {{80, 119}}},
        {"100 reset in the middle, the clock set again after them", Reset(Hour(), 10, 100), {{0, 9}, {110, 119}}},
        {"every other one in week 0 at its second of week", everyOther, everyOtherKept},
        {"one dated epoch after 119 undated: the only one whose time is known", Reset(Hour(), 0, 119),
         {{119, 119}}},
        {"the whole file reset: its line, as any file's", Reset(Hour(), 0, 120), {{0, 119}}},
        {"the whole file reset, epochs 35-84 two hours ahead in it", Moved(Reset(Hour(), 0, 120), 35, 50, 2 * kHourS),
         {{0, 34}, {85, 119}}},
    };
    ExpectKept(shapes, epochline::OnTimeLineOfOwnWeeks);
    ExpectKept({{"a stream dated from week 0 across the turn", Steady(600, 0.2, kWeekS - 60.0), {{0, 599}}}});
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
        {"the 15 s file with gaps joined to itself", Joined(FifteenSecondsWithGaps(), FifteenSecondsWithGaps()),
         {{0, 569}}},
        {"two epochs", {0, 30}, {{0, 1}}},
        {"three, one missed, the middle one a year ahead", {0, kYearS + 30, 90}, {{0, 0}, {2, 2}}},
        {"five, the middle one two hours ahead, one missed after it", {0, 30, 2 * kHourS + 60, 120, 150},
         {{0, 1}, {3, 4}}},
        {"three, the middle one a year ahead", {0, kYearS, 60}, {{0, 0}, {2, 2}}},
        {"four, two days between the halves", {0, 30, 2 * kDayS + 60, 2 * kDayS + 90}, {{0, 3}}},
        {"five, the middle one two hours ahead", {0, 30, 2 * kHourS + 60, 90, 120}, {{0, 1}, {3, 4}}},
        {"five, the last two two days ahead", {0, 30, 60, 2 * kDayS + 90, 2 * kDayS + 120}, {{0, 4}}},
        {"five, one missed before the last two two days ahead", {0, 30, 60, 2 * kDayS + 120, 2 * kDayS + 150},
         {{0, 4}}},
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
    // The jumps out of i and into k go opposite ways, the one forward at
    // least as long as the one back, less the tolerance, and longer by at
    // most a quarter of the time before k that holds no epoch (or the
    // tolerance).
    bool ComesBackTo(size_t i, size_t k) const {
        const double out = m_pace.jumpOutS[i], in = m_pace.jumpInS[k];
        double last = -std::numeric_limits<double>::infinity();
        for (const double t : m_t)
            if (std::isfinite(t) && t < m_t[k]) last = std::max(last, t);
        const double missed = std::max(m_pace.toleranceS, 0.25 * (m_t[k] - last));
        return out * in < 0.0 && out + in >= -m_pace.toleranceS && out + in <= missed;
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
        const double step = trial % 2 ? 30.0 : 1.0;
        Times t = Steady(n, step);
        for (unsigned damage = random() % 4; damage-- > 0;) {
            const size_t first = random() % n, end = std::min(n, first + 1 + random() % n);
            const double by = offsets[random() % std::size(offsets)] * step / 30.0;
            switch (random() % 5) {
                case 0: t = Moved(t, first, end - first, by); break;
                case 1: t[first] = t[random() % n]; break;
                case 2: t[first] = std::numeric_limits<double>::quiet_NaN(); break;
                // A run moved, epochs missed at one of its ends.
                case 3:
                    t = GapBefore(Moved(t, first, end - first, by), random() % 2 ? first : end,
                                  step * static_cast<double>(1 + random() % 3));
                    break;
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
