// The time line of an observation file's epochs: only epochs that go
// forward are kept, and a short run dated far from its neighbours, at the
// start, in the middle or at the end, drops only itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "obsio/EpochTimeLine.h"

namespace {

constexpr double kYearS = 365.0 * 86400.0;
constexpr double kStartS = 1316 * 604800.0 + 6 * 86400.0;  // 2 April 2005, 00:00:00

// An hour of epochs every 30 s.
std::vector<double> Hour() {
    std::vector<double> t;
    for (int i = 0; i < 120; ++i) t.push_back(kStartS + 30.0 * i);
    return t;
}

std::vector<double> Shifted(std::vector<double> t, size_t first, size_t count, double byS) {
    for (size_t i = first; i < first + count; ++i) t[i] += byS;
    return t;
}

struct Walked {
    std::vector<double> kept;
    int dropped = 0;
};

Walked Walk(const std::vector<double>& times) {
    size_t read = 0;
    TimeLineWalk<double> walk([&](double& next) { return read < times.size() ? (next = times[read++], true) : false; },
                              [](double& t, double) { return t; }, 0.0);
    Walked w;
    for (double t = 0; walk.Next(t);) w.kept.push_back(t);
    w.dropped = walk.Line().Dropped();
    return w;
}

TEST(EpochTimeLine, AShortRunDatedFarAwayDropsOnlyItself) {
    std::vector<double> twice = Hour();
    twice.insert(twice.end(), twice.begin(), twice.end());
    std::vector<double> reversed = Hour();
    std::reverse(reversed.begin(), reversed.end());
    std::vector<double> restarted = Hour();
    for (const double t : Hour()) restarted.push_back(t + 2 * 86400.0);
    std::vector<double> lateTail = Hour();
    for (int i = 0; i < 3; ++i) lateTail.push_back(kStartS + 2 * 86400.0 + 30.0 * i);
    const struct {
        const char* what;
        std::vector<double> times;
        int kept;
        double first, last;  // of the epochs kept, after the start
    } cases[] = {
        {"one epoch a year ahead, first", Shifted(Hour(), 0, 1, kYearS), 119, 30, 3570},
        {"two epochs a year ahead, first", Shifted(Hour(), 0, 2, kYearS), 118, 60, 3570},
        {"two epochs a year ahead, middle", Shifted(Hour(), 59, 2, kYearS), 118, 0, 3570},
        {"two epochs a year ahead, last", Shifted(Hour(), 118, 2, kYearS), 118, 0, 3510},
        {"five epochs a year ahead, middle", Shifted(Hour(), 50, 5, kYearS), 115, 0, 3570},
        {"five epochs a year ahead, first", Shifted(Hour(), 0, 5, kYearS), 115, 150, 3570},
        {"five epochs a year ahead, last", Shifted(Hour(), 115, 5, kYearS), 115, 0, 3420},
        {"two epochs a year back, first", Shifted(Hour(), 0, 2, -kYearS), 118, 60, 3570},
        {"two epochs a year back, middle", Shifted(Hour(), 59, 2, -kYearS), 118, 0, 3570},
        {"the body written twice", twice, 120, 0, 3570},
        // Only one epoch can go forward; the last one read has nothing after it.
        {"the epochs in reverse order", reversed, 1, 0, 0},
        // A receiver stopped and started again two days later.
        {"a restart two days later", restarted, 240, 0, 2 * 86400.0 + 3570},
        // Three epochs alone two days later are taken for a damaged run.
        {"three epochs two days later, last", lateTail, 120, 0, 3570},
        // A file of three epochs whose last is a year ahead.
        {"a short file", Shifted({kStartS, kStartS + 30.0, kStartS + 60.0}, 2, 1, kYearS), 2, 0, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Walked w = Walk(c.times);
        ASSERT_EQ(static_cast<int>(w.kept.size()), c.kept);
        EXPECT_EQ(w.dropped, static_cast<int>(c.times.size()) - c.kept);
        EXPECT_TRUE(std::adjacent_find(w.kept.begin(), w.kept.end(), std::greater_equal<double>()) == w.kept.end());
        EXPECT_DOUBLE_EQ(w.kept.front() - kStartS, c.first);
        EXPECT_DOUBLE_EQ(w.kept.back() - kStartS, c.last);
    }
}

}  // namespace
