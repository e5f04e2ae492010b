/*
 * Feeds a table of row times and targets to SearchNearestTime and checks the index it returns: the
 * row nearest by time of day, whatever the day, or -1 when no row lies less than an hour away.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/views/TimeSearch.h"

using views::SearchNearestTime;

TEST(TimeSearch, NearestEpochByTimeOfDay) {
    // A whole number of days, so the small offsets added below are themselves times of day.
    const double week = 3 * 86400.0;  // Wednesday
    struct Case {
        const char* what;
        std::vector<double> rows;
        double target;
        int expected;
    };
    // Distance runs round the day: in the first midnight case 86399 s and 1 s are 2 s apart, not
    // 86398.
    const Case cases[] = {
        {"exact match", {week + 10, week + 20, week + 30}, week + 20, 1},
        {"nearest of two", {week + 10, week + 20, week + 30}, week + 26, 2},
        {"the same time on another day", {week + 10, week + 20}, week + 86400 + 20, 1},
        {"wrap at midnight", {week + 86400 - 5, week + 86400 - 1}, week + 86400 + 1, 1},
        {"wrap from just after midnight", {week + 86400 + 2, week + 86400 + 60}, week + 86400 - 2, 0},
        {"59:59 away", {week}, week + 3599, 0},
        {"one hour away", {week}, week + 3600, -1},
        {"more than an hour", {week, week + 100}, week + 7200, -1},
        {"empty list", {}, week, -1},
        {"milliseconds round half away", {week + 0.0005}, week + 0.001, 0},
    };
    for (const Case& c : cases) {
        const int row = SearchNearestTime(static_cast<int>(c.rows.size()),
                                          [&](int r) { return c.rows[static_cast<size_t>(r)]; }, c.target);
        EXPECT_EQ(row, c.expected) << c.what;
    }
}
