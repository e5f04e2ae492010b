// The object base: the shown and selected flags, the drawing tests shared
// by the map classes, the base answers of the virtual operations, and the
// deletion path that tells the application first.
#include "model/MyObject.h"

#include <gtest/gtest.h>

#include <vector>

#include "ModelTestSupport.h"

namespace {

using mtest::CTestMember;

TEST(MyObject, FreshObjectIsShownUnselectedAndUnnamed) {
    const CTestMember o;
    EXPECT_EQ(o.IsShown(), 1);
    EXPECT_EQ(o.IsSelected(), 0);
    EXPECT_EQ(o.GetName(), "");
    EXPECT_EQ(o.GetParent(), nullptr);
    EXPECT_EQ(o.GetObjectKind(), 0);
    EXPECT_EQ(o.GetObjectType(), kObjectTypeNone);
}

TEST(MyObject, HidingDropsTheSelectionAndHiddenObjectsAreNeverSelected) {
    CTestMember o;
    o.SetSelected(1);
    EXPECT_EQ(o.IsSelected(), 1);
    o.SetShown(0);
    EXPECT_EQ(o.IsSelected(), 0);
    o.SetShown(1);
    EXPECT_EQ(o.IsSelected(), 0) << "hiding cleared the flag";

    o.SetShown(0);
    o.SetSelected(1);  // stored, but not visible while hidden
    EXPECT_EQ(o.IsSelected(), 0);
    o.SetShown(1);
    EXPECT_EQ(o.IsSelected(), 1);
}

TEST(MyObject, FlagsKeepTheLowByteOfTheirArgument) {
    CTestMember o;
    o.SetSelected(1);
    o.SetShown(0x100);  // low byte 0: hidden
    EXPECT_EQ(o.IsShown(), 0);
    EXPECT_EQ(o.IsSelected(), 0);
    o.SetShown(0x101);
    o.SetSelected(0x200);
    EXPECT_EQ(o.IsShown(), 1);
    EXPECT_EQ(o.IsSelected(), 0);
}

struct DrawCase {
    MapDrawFlags flags;
    MapDrawFlags classBit;
    int selected;
    int shown;
    int expected;
};

TEST(MyObject, IsDrawnForClass) {
    const DrawCase cases[] = {
        {0x40000080u, 0x80, 1, 1, 1},        // bit 30: the selected flag
        {0x40000080u, 0x80, 0, 1, 0},
        {0x40000080u, 0x80, 1, 0, 0},        // hiding cleared the flag
        {0x80000000u, 0x80, 1, 1, 0},        // bit 31 without the class bit
        {0x8fffffffu, 0x80, 0, 1, 1},        // the configuration's start value
        {0x8fffffffu, 0x800, 0, 0, 1},       // bit 31 draws hidden objects too
        {0x20000080u, 0x80, 1, 1, 0},        // bit 29: nothing
        {0xC0000008u, 0x8, 0, 1, 1},
    };
    for (const DrawCase& c : cases) {
        CTestMember o;
        o.SetSelected(c.selected);
        o.SetShown(c.shown);
        EXPECT_EQ(o.IsDrawnForClass(c.flags, c.classBit), c.expected)
            << std::hex << "flags " << c.flags << " class " << c.classBit;
    }
}

TEST(MyObject, BaseIsDrawnForExactlyWithBit31) {
    const CTestMember o;
    EXPECT_EQ(o.IsDrawnFor(0x80000000u), 1);
    EXPECT_EQ(o.IsDrawnFor(0x7fffffffu), 0);
}

TEST(MyObject, BaseOperationsAnswerNothing) {
    CTestMember o;
    o.SetObjectKind(41);
    EXPECT_EQ(o.GetObjectKind(), 41);
    EXPECT_EQ(o.GetSatellite(0), nullptr);
    EXPECT_EQ(o.GetSatelliteCount(), 0);
    EXPECT_FALSE(o.IsLine());
    EXPECT_EQ(o.NextShownSatellite(1), 0);
    EXPECT_EQ(o.PrevShownSatellite(1), 0);
    std::vector<SatBandPair> pairs;
    std::vector<int> positions;
    EXPECT_EQ(o.ListShownSatellites(pairs, positions), 0);
    MapExtent extent;
    EXPECT_FALSE(o.GetMapExtent(0, &extent));
    EXPECT_EQ(extent.valid, 0);
    EXPECT_EQ(o.EditProperties(nullptr), 0);
    EXPECT_EQ(o.FillPropertyGrid(nullptr), 0);
}

std::vector<const CMyObject*> g_told;
void RecordDeletion(const CMyObject* object) {
    g_told.push_back(object);
}

TEST(MyObject, DeleteMapObjectTellsTheApplicationFirst) {
    const MapObjectDeletionHook before = SetMapObjectDeletionHook(RecordDeletion);
    g_told.clear();
    const int alive = CTestMember::alive;
    auto* o = new CTestMember("x");
    DeleteMapObject(o);
    DeleteMapObject(nullptr);
    EXPECT_EQ(CTestMember::alive, alive);
    ASSERT_EQ(g_told.size(), 1u);
    EXPECT_EQ(g_told[0], o);
    SetMapObjectDeletionHook(before);
}

}  // namespace
