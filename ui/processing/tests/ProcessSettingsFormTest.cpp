// The processing settings pages' values: the interval list, the range
// checks with their messages, and what OK writes into the settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "processing/BlProcessConfig.h"
#include "processing/StaticProcessingRoad.h"
#include "processing/StaticSolverWrapper.h"
#include "ui/processing/ProcessSettingsForm.h"

namespace {

// The list has 11 intervals of its own. A stored value that matches one selects it, and any other
// is inserted in order, which makes 12. In both cases OK must give back the very milliseconds that
// were loaded.
TEST(ProcessSettingsForm, StoredIntervalIsOfferedAndKept) {
    struct Case {
        int storedMs;
        const char* shown;
        size_t items;
        int storedAfterOk;
    } cases[] = {
        {100, "0.1", 11, 100},     // |0.1 - 0.1| < 1e-6 selects the list's item
        {30000, "30", 11, 30000},
        {20, "0.02", 11, 20},
        {2000, "2", 12, 2000},     // no item of 2 s: it joins the list instead of becoming 0.02 s
        {0, "0", 12, 0},           // the solver's default stays the default
        {120000, "120", 12, 120000},
    };
    for (const Case& c : cases) {
        CBlProcessConfig settings;
        settings.sampleIntervalMs = c.storedMs;
        ProcessSettingsForm form;
        form.Load(settings);
        // Stops the test before the cast below, where an index of -1 would become a huge size_t.
        ASSERT_GE(form.intervalIndex, 0);
        EXPECT_EQ(form.intervalItems[size_t(form.intervalIndex)], c.shown) << c.storedMs;
        EXPECT_EQ(form.intervalItems.size(), c.items) << c.storedMs;
        // Compared as numbers, since as text "120" would sort before "2". Strictly rising values
        // also rule out the same interval being listed twice.
        for (size_t i = 1; i < form.intervalItems.size(); ++i)
            EXPECT_LT(std::stod(form.intervalItems[i - 1]), std::stod(form.intervalItems[i])) << "list in order";
        // Overwrites the loaded value, so the check after Store can't pass on a leftover.
        settings.sampleIntervalMs = -1;
        form.Store(settings);
        EXPECT_EQ(settings.sampleIntervalMs, c.storedAfterOk) << c.storedMs;
    }
}

TEST(ProcessSettingsForm, RangeChecksRefuseWithTheFrameworkMessage) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(ProcessSettingsForm&);
        const char* message;
    } cases[] = {
        {"mask 91", [](ProcessSettingsForm& f) { f.elevationMaskDeg = 91; }, "Please enter an integer between 0 and 90."},
        {"mask -1", [](ProcessSettingsForm& f) { f.elevationMaskDeg = -1; }, "Please enter an integer between 0 and 90."},
        {"min epochs 1", [](ProcessSettingsForm& f) { f.minEpochs = 1; }, "Please enter an integer between 2 and 100."},
        {"max epochs 10000", [](ProcessSettingsForm& f) { f.maxEpochs = 10000; },
         "Please enter an integer between 100 and 9999."},
        {"gross 0.5", [](ProcessSettingsForm& f) { f.grossErrorFactor = 0.5; }, "Please enter a number between 1 and 20."},
        {"ratio 101", [](ProcessSettingsForm& f) { f.warningRatio = 101; }, "Please enter a number between 0 and 100."},
        {"pressure 700", [](ProcessSettingsForm& f) { f.pressureMb = 700; },
         "Please enter a number between 800 and 1200."},
        {"distance -1", [](ProcessSettingsForm& f) { f.maxDistanceKm = -1; },
         "Please enter a number between 0 and 1e+07."},
        {"window 12:00 to 12:00", [](ProcessSettingsForm& f) {
             // Noon is 12 * 3600 = 43200 seconds. Equal ends are refused, so the start must lie
             // strictly before the end; the next row shows that the same times pass while the
             // window is off.
             f.timeWindowOn = 1;
             f.windowStart = f.windowEnd = 43200;
         },
         "时间过滤的开始时间必须早于结束时间，请重新设置"},
        {"window off", [](ProcessSettingsForm& f) { f.windowStart = f.windowEnd = 43200; }, ""},
        {"edges", [](ProcessSettingsForm& f) {
             // The limits themselves are allowed: 90 degrees, 2 epochs and 9999 epochs.
             f.elevationMaskDeg = 90;
             f.minEpochs = 2;
             f.maxEpochs = 9999;
         },
         ""},
    };
    for (const Case& c : cases) {
        ProcessSettingsForm form;
        form.Load(CBlProcessConfig());
        // Each case starts from valid values, so the message that follows can only come from its
        // one change.
        EXPECT_EQ(form.Validate(), "") << "defaults are valid";
        c.change(form);
        EXPECT_EQ(form.Validate(), c.message) << c.what;
    }
}

TEST(ProcessSettingsForm, OkWritesEveryPageAndCancelNothing) {
    CBlProcessConfig settings;
    const CBlProcessConfig before = settings;
    ProcessSettingsForm form;
    form.Load(settings);
    EXPECT_EQ(form.refSatellite, settings.refSatellite);
    // Cancel: the form is dropped, the settings are those of before.
    EXPECT_EQ(settings.elevationMaskDeg, before.elevationMaskDeg);

    form.refSatellite = 150;
    form.elevationMaskDeg = 20;
    form.warningRatio = 4.5;
    // All four systems are set explicitly, so the expected mask doesn't depend on the defaults.
    form.useGps = 0;
    form.useBds = 1;
    form.useGlonass = 0;
    form.useGalileo = 1;
    form.strategy = kStrategyIonosphereFree;
    form.kinDiffFile = 1;
    form.Store(settings);
    EXPECT_EQ(settings.refSatellite, 150);
    EXPECT_EQ(settings.elevationMaskDeg, 20);
    EXPECT_EQ(settings.warningRatio, 4.5);
    EXPECT_EQ(settings.ratioThreshold, 4.5) << "the ratio is also the acceptance limit";
    EXPECT_EQ(settings.systemMask, kSystemBitBds | kSystemBitGalileo);
    EXPECT_EQ(settings.strategy, kStrategyIonosphereFree);
    EXPECT_EQ(settings.kinDiffFile, 1);

    // The mask is rebuilt from the check boxes on each Store; if bits were only added, BDS and
    // Galileo would still be set from the first one.
    form.useBds = form.useGalileo = 0;
    form.Store(settings);
    EXPECT_EQ(settings.systemMask, 0u) << "no system checked stores an empty mask";

    // Loads what the second Store wrote, so satellite 150 must survive although no system is
    // checked any more.
    ProcessSettingsForm again;
    again.Load(settings);
    EXPECT_EQ(again.refSatellite, 150) << "the reference satellite stays selected";
    EXPECT_EQ(StrategyTexts().size(), 12u);
}

}  // namespace

namespace {

TEST(ProcessSettingsForm, TypedNumbersAndTimes) {
    // No case expects -5, so a parser that reports success without writing its result is caught.
    int i = -5;
    double d = -5;
    struct IntCase {
        const char* text;
        bool ok;
        int value;
    } ints[] = {{"15", true, 15}, {" 20 ", true, 20}, {"+3", true, 3}, {"-1", true, -1},
                {"1.5", false, 0}, {"", false, 0},  {"12a", false, 0}, {"99999999999", false, 0}};
    for (const IntCase& c : ints) {
        EXPECT_EQ(ParseIntText(c.text, i), c.ok) << c.text;
        // The 0 in the refused rows is only a filler; what a failed parse leaves in the output
        // isn't checked. The last row has a number too large for a 32-bit int.
        if (c.ok) {
            EXPECT_EQ(i, c.value) << c.text;
        }
    }
    EXPECT_TRUE(ParseRealText("2.5", d));
    EXPECT_EQ(d, 2.5);
    // Exponents are accepted for real numbers.
    EXPECT_TRUE(ParseRealText("1e8", d));
    EXPECT_FALSE(ParseRealText("2,5", d)) << "a decimal comma is no number here";
    // NaN compares false with everything, so a range check written as "below the minimum or above
    // the maximum" would let it through. It has to be refused while parsing.
    EXPECT_FALSE(ParseRealText("nan", d));
    EXPECT_EQ(FormatRealText(0.02), "0.02");

    int64_t t = 0;
    ASSERT_TRUE(ParseWindowTime("2005/04/02 12:00:00", t));
    EXPECT_EQ(FormatWindowTime(t), "2005/04/02 12:00:00");
    // April has 30 days. mktime would quietly turn the 31st into 1 May, so an impossible date must
    // be refused instead of shifted; hour 24 and a date without a time are refused as well.
    EXPECT_FALSE(ParseWindowTime("2005/04/31 12:00:00", t));
    EXPECT_FALSE(ParseWindowTime("2005/04/02 24:00:00", t));
    EXPECT_FALSE(ParseWindowTime("2005/04/02", t));
}

// The process's time zone for one scope, put back at its end.
class ScopedTimeZone {
public:
    // The old value is copied into a string because setenv may invalidate the pointer getenv
    // returned. tzset then makes the C library take up the new zone.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // An unset TZ and an empty one are different states, so a variable that wasn't there is
    // removed rather than set to "".
    ~ScopedTimeZone() {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

// The window typed in the dialog is the window the processing cuts: the
// dialog once kept its times as UTC while the processing reads them as
// local times, so east of Greenwich a typed 08:21 cut at 16:21.
TEST(ProcessSettingsForm, TheTypedWindowIsTheWindowProcessedInAnyTimeZone) {
    // POSIX zone texts count hours west of Greenwich, so CST-8 is eight hours east. On the June
    // date used here the EST5EDT rule is in daylight time and the New Zealand rule in standard
    // time, which covers both states.
    for (const char* zone : {"UTC0", "CST-8", "EST5EDT,M3.2.0,M11.1.0", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
        // Declared first in the loop body, so the zone is restored only after the settings, solver
        // and road are gone.
        ScopedTimeZone tz(zone);
        CBlProcessConfig settings;
        settings.timeWindowOn = 1;
        ASSERT_TRUE(ParseWindowTime("2024/06/01 08:21:00", settings.windowStart)) << zone;
        ASSERT_TRUE(ParseWindowTime("2024/06/01 23:59:30", settings.windowEnd)) << zone;
        EXPECT_EQ(FormatWindowTime(settings.windowStart), "2024/06/01 08:21:00") << zone;
        CStaticSolverWrapper solver;
        StaticProcessingRoad road(settings, solver);
        const ProcessingTimeWindow window = road.GetTimeWindow();
        EXPECT_TRUE(window.on);
        // 8 * 3600 + 21 * 60 = 30060 seconds after local midnight, and the end is 86370. The road
        // gives times of day without the date.
        EXPECT_EQ(window.startSecondOfDay, 8 * 3600 + 21 * 60) << zone;
        EXPECT_EQ(window.endSecondOfDay, 23 * 3600 + 59 * 60 + 30) << zone;
    }
}

}  // namespace
