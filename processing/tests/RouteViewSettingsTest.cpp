/*
 * Checks the view settings as a plain value object: which fields go into the archive and in what
 * order, which filter wins when several are switched on, and how colours and switches reach the
 * drawing code. Each test starts from a freshly constructed object, so the constructor's defaults
 * are part of what is tested. Serialize works in both directions, chosen by how the archive was
 * built: an empty one stores, one given bytes loads.
 */
#include "processing/RouteViewSettings.h"

#include <gtest/gtest.h>

#include "BlockBytes.h"
#include "platform/Archive.h"

namespace {

TEST(RouteViewSettings, DefaultsAreStoredByteForByte) {
    RouteViewSettings s;
    platform::Archive ar;
    s.Serialize(ar, 0);  // storing ignores the version
    BlockBytes b;
    // wide lane, float, format, point, point epoch, line, name, all epochs,
    // fixed, extra wide, code, filter on, by time, by distance, by record,
    // marked, time interval
    for (int32_t v : {1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1}) b.Int(v);
    b.Real(1.0).Int(1);
    EXPECT_EQ(ar.Bytes(), b.bytes);
    // 17 integers of 4 bytes, one 8-byte real and a last integer: 68 + 8 + 4 = 80.
    EXPECT_EQ(ar.Bytes().size(), 80u);
}

TEST(RouteViewSettings, BlockReadsBackAndVersionZeroReadsNothing) {
    // Every value set here differs from its default, so a field that the load skipped could not
    // pass for one read back.
    RouteViewSettings s;
    s.showWideLane = 0;
    s.coordinateFormat = 4;
    s.showName = 1;
    s.filterOn = 1;
    s.filterByDistance = 1;
    s.timeIntervalS = 30;
    s.distanceIntervalM = 2.5;
    s.recordInterval = 7;
    s.colourFix = 0x123456;  // colours are not stored
    platform::Archive out;
    s.Serialize(out, 1);

    platform::Archive in(out.Bytes());
    RouteViewSettings back;
    back.Serialize(in, 1);
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(back.showWideLane, 0);
    EXPECT_EQ(back.coordinateFormat, 4);
    EXPECT_EQ(back.showName, 1);
    EXPECT_EQ(back.filterByDistance, 1);
    EXPECT_EQ(back.timeIntervalS, 30);
    EXPECT_EQ(back.distanceIntervalM, 2.5);
    EXPECT_EQ(back.recordInterval, 7);
    // The default, not the 0x123456 set above: the block carries no colour, so loading leaves this
    // one as constructed.
    EXPECT_EQ(back.colourFix, 0x008000u);

    platform::Archive old(out.Bytes());
    RouteViewSettings untouched;
    // Version 0 consumes nothing: all 80 bytes remain and the defaults stand.
    untouched.Serialize(old, 0);
    EXPECT_EQ(old.BytesLeft(), 80u);
    EXPECT_EQ(untouched.coordinateFormat, 0);
    EXPECT_EQ(untouched.showWideLane, 1);

    // Two bytes short, the block breaks off inside its last integer, the record interval.
    std::vector<uint8_t> cut(out.Bytes().begin(), out.Bytes().end() - 2);
    platform::Archive truncated(cut);
    EXPECT_THROW(back.Serialize(truncated, 1), platform::ArchiveError);
}

struct FilterCase {
    int32_t on, marked, byTime, byDistance, byRecord;
    int expected;
    double value;
};

TEST(RouteViewSettings, FilterInForce) {
    // Switched off, the filter ignores every other flag; switched on, marked goes before time, and
    // time before distance and record.
    for (const FilterCase& c : {
             FilterCase{0, 1, 1, 1, 1, kRouteFilterNone, -1},
             FilterCase{1, 1, 1, 1, 1, kRouteFilterNamed, -1},
             FilterCase{1, 0, 1, 1, 1, kRouteFilterTime, 30},
             FilterCase{1, 0, 0, 1, 0, kRouteFilterDistance, 2.5},
             FilterCase{1, 0, 0, 0, 1, kRouteFilterRecord, 7},
             FilterCase{1, 0, 0, 0, 0, kRouteFilterNone, -1},
         }) {
        RouteViewSettings s;
        s.filterOn = c.on;
        s.filterMarked = c.marked;
        s.filterByTime = c.byTime;
        s.filterByDistance = c.byDistance;
        s.filterByRecord = c.byRecord;
        s.timeIntervalS = 30;
        s.distanceIntervalM = 2.5;
        s.recordInterval = 7;
        // A sentinel: cases expecting -1 require that GetFilter leaves the caller's value alone
        // when no interval applies.
        double value = -1;
        EXPECT_EQ(s.GetFilter(&value), c.expected);
        EXPECT_EQ(value, c.value) << c.expected;
    }
}

TEST(RouteViewSettings, ColoursAndDisplaySwitchesReachTheEpochDrawing) {
    RouteViewSettings s;
    EXPECT_EQ(s.GetColour(1), 0x0000FFu);
    EXPECT_EQ(s.GetColour(2), 0x0000FFu);
    EXPECT_EQ(s.GetColour(3), 0u);
    EXPECT_EQ(s.GetColour(4), 0x008000u);
    EXPECT_EQ(s.GetColour(5), 0x0080FFu);
    EXPECT_EQ(s.GetColour(6), 0u);
    EXPECT_EQ(s.GetColour(8), 0u);
    s.colourExtraWide = 0xABCDEF;
    s.showPseudorange = 1;
    s.showName = 1;
    s.showLine = 0;
    // Taken after the changes above; showPointEpochs and showFloat were not touched and arrive
    // with their defaults.
    const RouteDisplay d = s.GetDisplay();
    EXPECT_EQ(d.GetColourFor(8), 0xABCDEFu);
    EXPECT_EQ(d.showCode, 1);
    EXPECT_EQ(d.showNames, 1);
    EXPECT_EQ(d.showLines, 0);
    EXPECT_EQ(d.showPointEpochs, 1);
    EXPECT_EQ(d.showFloat, 0);
}

TEST(RouteViewSettings, DefaultsExceptColoursKeepTheChosenColours) {
    RouteViewSettings s;
    s.colourFloat = 0x111111;
    s.showFixed = 0;
    s.SetDefaultsExceptColours();
    EXPECT_EQ(s.showFixed, 1);
    EXPECT_EQ(s.colourFloat, 0x111111u);
    // The full reset, unlike the one before it, also discards the chosen colour.
    s.SetDefaults();
    EXPECT_EQ(s.colourFloat, 0x0080FFu);
}

}  // namespace
