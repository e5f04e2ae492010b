/*
 * Takes draw flag words apart into an option page with OptionsFromFlags, packs them again with
 * FlagsFromOptions, and checks both the show mode and the resulting word.
 */
#include <gtest/gtest.h>

#include "shell/views/MapSettings.h"

using namespace views;

TEST(MapSettings, ShowModeAndCheckBoxesFromAndToTheDrawFlags) {
    struct Case {
        MapDrawFlags in;
        int showMode;
        MapDrawFlags out;
    };
    const Case cases[] = {
        // None of the three show bits: show mode 0, bit 31 on OK.
        {kDrawStations, 0, kDrawAllObjects | kDrawStations},
        {kDrawSelectedOnly | kDrawVectors | kDrawGrid, 1, kDrawSelectedOnly | kDrawVectors | kDrawGrid},
        {kDrawNoObjects | kDrawScaleBar | kDrawArrows, 2, kDrawNoObjects | kDrawScaleBar | kDrawArrows},
        // Bits the page does not show are dropped.
        {kDrawAllObjects | kDrawVectorArrows | kDrawBaselines, 0, kDrawAllObjects | kDrawBaselines},
    };
    for (const Case& c : cases) {
        const MapOptionPage page = OptionsFromFlags(c.in);
        EXPECT_EQ(page.showMode, c.showMode) << std::hex << c.in;
        // Compares the whole word, so a dropped bit that came back, or a missing show bit, fails
        // the case.
        EXPECT_EQ(FlagsFromOptions(page), c.out) << std::hex << c.in;
    }
}

TEST(MapSettings, NoneHidesEveryClassButKeepsTheShowMode) {
    MapOptionPage page = OptionsFromFlags(kDrawSelectedOnly);
    page.SetAll(1);
    EXPECT_EQ(FlagsFromOptions(page) & (kDrawVectors | kDrawStations | kDrawBaselines),
              kDrawVectors | kDrawStations | kDrawBaselines);
    page.SetAll(0);
    // Only the show bit may remain here: SetAll(0) clears the class boxes and leaves showMode at
    // 1.
    EXPECT_EQ(FlagsFromOptions(page), kDrawSelectedOnly);
}
