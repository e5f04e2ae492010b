// The satellite-system switches without a window: which system each
// caption hit switches, and that a press flips the project's mask both ways.
#include "shell/frame/SystemSelect.h"

#include "core/Satellites.h"
#include "model/VestrelConfig.h"

#include <gtest/gtest.h>

TEST(SystemSelect, EachCaptionHitSwitchesItsSystemAndAPressFlipsTheProjectMask) {
    const struct {
        int hit;
        // Hits 121 and 126 lie just outside the range 122 to 125 and must give 0, no system; for
        // them the loop ends after the lookup.
        int system;
    } cases[] = {{122, kSysGps}, {123, kSysBds}, {124, kSysGlonass}, {125, kSysGalileo}, {121, 0}, {126, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hit);
        EXPECT_EQ(syssel::SystemOfHit(c.hit), c.system);
        if (!c.system) continue;
        // Each case starts from a fresh config, so a system hidden by one case cannot show up in
        // the next.
        CVestrelConfig config;
        EXPECT_TRUE(syssel::IsShown(&config, c.system));
        // Toggle returns the new state, while the config holds 2 for hidden and 1 for shown. Both
        // are non-zero, so IsSystemShown has to be compared with a number.
        EXPECT_FALSE(syssel::Toggle(config, c.system));
        EXPECT_EQ(config.IsSystemShown(c.system), 2);
        for (const syssel::Switch& other : syssel::Switches()) {
            if (other.system != c.system) {
                EXPECT_TRUE(syssel::IsShown(&config, other.system)) << other.system;
            }
        }
        EXPECT_TRUE(syssel::Toggle(config, c.system));
        EXPECT_EQ(config.IsSystemShown(c.system), 1);
    }
    EXPECT_TRUE(syssel::IsShown(nullptr, kSysBds)) << "without a project every system shows";
}
