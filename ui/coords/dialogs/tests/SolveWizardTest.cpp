// The four- and seven-parameter wizards driven page by page through their
// logic: the read-back of the previous log, the buttons each page enables,
// the walk back and forth, the last entry the four-parameter solver takes,
// the solve with its result page and log, and the log's viewer.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "CoordsTestSupport.h"
#include "coords/FourParameterSolve.h"
#include "coords/ProjectionDispatch.h"
#include "ui/coords/dialogs/SolveWizard.h"
#include "core/CoordSys.h"
#include "document/DatumLib.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/WatchedFifo.h"
#include "platform/ui/MessageBoxHandler.h"

namespace {

namespace fs = std::filesystem;

// Formats v with a fixed count of decimals, so the tests type coordinates as text just as a user
// would; Number(433000.0, 4) gives "433000.0000". snprintf cuts off whatever does not fit into the
// 64 bytes.
std::string Number(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// Counts matches that do not overlap by resuming each search behind the last hit. That step is the
// length of `what`, so `what` must not be empty or the search would never advance.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Binary mode keeps the "\r\n" line ends visible to the comparisons. A file that cannot be opened
// comes back as an empty string, which then fails the check for the expected content.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds an entry with grid coordinates (xyH) on both sides. The four decimals round each
// coordinate to 0.1 mm, which sets the tolerances of the solve tests; the heights are the plain
// text "0".
CommonPoint GridPoint(const std::string& name, double n1, double e1, double n2, double e2, uint8_t valid = 1) {
    CommonPoint p;
    p.name = name;
    p.valid = valid;
    p.kindA = p.kindB = kCommonPointXYH;
    p.a1 = Number(n1, 4), p.a2 = Number(e1, 4), p.a3 = "0";
    p.b1 = Number(n2, 4), p.b2 = Number(e2, 4), p.b3 = "0";
    return p;
}

// A plane similarity of scale 1.000002 turned by 0.001 rad, on a few points.
std::vector<CommonPoint> SimilarPoints(int count) {
    // The rotation and scale act on offsets from (3450000, 433000), so the shift of -40 and +25 is
    // the one at that point: P1 lies exactly there and maps to (3449960, 433025).
    const double k = 1.000002, alpha = 0.001;
    std::vector<CommonPoint> points;
    for (int i = 0; i < count; ++i) {
        // The uneven steps keep the points apart and off a single line. For i = 1, n = 3450000 +
        // 1300 + 170 = 3451470 and e = 433000 + 900 * 2 = 434800; for i = 2 the offsets are 2940
        // and 3600.
        const double n = 3450000.0 + 1300.0 * i + 170.0 * (i % 3), e = 433000.0 + 900.0 * ((i * 7) % 5);
        const double dn = n - 3450000.0, de = e - 433000.0;
        points.push_back(GridPoint("P" + std::to_string(i + 1), n, e,
                                   3450000.0 - 40.0 + k * (std::cos(alpha) * dn - std::sin(alpha) * de),
                                   433000.0 + 25.0 + k * (std::sin(alpha) * dn + std::cos(alpha) * de)));
    }
    return points;
}

// Gives each test its own project folder, datum library and configuration folder, and puts the
// process-wide state back afterwards: the message box handler, the environment variable and the
// current coordinate system.
class SolveWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallProjectionDispatch();
        m_root = vtest::TestScratchFolder("wizard");
        // The blank in the folder name matters to the viewer test, and the empty last component
        // gives the path a trailing separator.
        m_project = m_root / "my project" / "";
        fs::create_directories(m_project);
        m_folders.defaults = m_root / "share";
        m_folders.user = m_root / "user";
        fs::create_directories(m_folders.defaults);
        // The value is copied into a string before setenv below, because the pointer from getenv
        // need not stay valid once the variable is changed. The flag tells a variable that was
        // unset from one that was set but empty.
        if (const char* old = std::getenv("VESTREL_CONFIG_DIR")) m_oldConfig = old, m_hadConfig = true;
        ::setenv("VESTREL_CONFIG_DIR", (m_root / "config").c_str(), 1);
        // Answers every message box with OK at once, so that no test waits for a user. The handler
        // it replaces is kept for TearDown.
        m_previous = platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return platform::kMessageBoxOk; });
        m_library = std::make_unique<CDatumLib>(m_folders);
        TORVIN_DATUM wgs;
        wgs.name = "WGS-84";
        wgs.centralMeridianText = "117:00:00.00000E";
        m_library->AddAndSave(wgs);
        // The second record starts as a copy of the first and so shares its central meridian of
        // 117 degrees; only the name and the ellipsoid differ. The order of the two calls is the
        // one SystemNames() is expected to return, WGS-84 at index 0 and Beijing 54 at index 1.
        TORVIN_DATUM bj = wgs;
        bj.name = "Beijing 54";
        bj.ellipsoidName = "Krassovsky";
        bj.semiMajorAxis = 6378245.0;
        bj.inverseFlattening = 298.3;
        m_library->AddAndSave(bj);
    }
    void TearDown() override {
        // The library goes first, while the quiet message handler and the test's configuration
        // folder are still in place.
        m_library.reset();
        platform::SetMessageBoxHandler(m_previous);
        if (m_hadConfig)
            ::setenv("VESTREL_CONFIG_DIR", m_oldConfig.c_str(), 1);
        else
            ::unsetenv("VESTREL_CONFIG_DIR");
        CurrentCoordSys() = m_saved;
    }

    // Enters the points page by page with ">>" and presses Finish on the
    // entry `finishAt` (counted from 0).
    static CSolveWizard::Step EnterPoints(CSolveWizard& wizard, const std::vector<CommonPoint>& points, int finishAt) {
        // Needs a wizard still on its first entry and finishAt below points.size(), as the list is
        // indexed unchecked. The loop has no end condition of its own: it returns on the finishing
        // entry or as soon as a step other than ShowPage comes back.
        for (int i = 0;; ++i) {
            CSolvePointPage page = wizard.CurrentPage();
            EXPECT_EQ(page.EntryIndex(), i);
            // The page is a local object, so the edit reaches the wizard only by being passed to
            // LeavePage.
            page.Point() = points[i];
            const CSolveWizard::Step step = wizard.LeavePage(i == finishAt ? kSolvePageFinish : kSolvePageNext, page);
            if (i == finishAt || step != CSolveWizard::Step::ShowPage) return step;
        }
    }

    // Copied when the fixture is constructed, thus before SetUp or a test body can change the
    // current system.
    const CoordSysState m_saved = CurrentCoordSys();
    fs::path m_root, m_project;
    LibraryFolders m_folders;
    std::unique_ptr<CDatumLib> m_library;
    platform::MessageBoxHandler m_previous;
    std::string m_oldConfig;
    bool m_hadConfig = false;
};

TEST_F(SolveWizardTest, AFirstRunStartsEmpty) {
    CSolveWizard wizard(SolveWizardKind::Four, m_project.string(), *m_library);
    EXPECT_EQ(wizard.LogPath(), (m_project / "FourParament.log").string());
    EXPECT_EQ(wizard.SystemNames(), (std::vector<std::string>{"WGS-84", "Beijing 54"}));
    // Without a previous log there is no system name to look up in the list, which gives -1 for
    // both sides.
    EXPECT_EQ(wizard.PresetIndex(0), -1);
    EXPECT_EQ(wizard.PresetIndex(1), -1);
    wizard.ChooseSystems("", "Beijing 54");
    EXPECT_EQ(wizard.System(0).name.Str(), TORVIN_DATUM().name.Str());  // nothing chosen: the default record
    EXPECT_EQ(wizard.System(1).semiMajorAxis, 6378245.0);

    const CSolvePointPage page = wizard.CurrentPage();
    // The caption counts the entries from 1, while EntryIndex() counts them from 0.
    EXPECT_EQ(page.Caption(), "Pleast input next point: 1");
    EXPECT_FALSE(page.BackEnabled());
    EXPECT_TRUE(page.NextEnabled());
    // A new entry counts as valid, but one point is below the minimum of the solve.
    EXPECT_FALSE(page.FinishEnabled());
    EXPECT_EQ(page.Point().valid, 1);
    EXPECT_EQ(page.Point().kindA, kCommonPointBLH);
    EXPECT_EQ(page.Point().kindB, kCommonPointBLH);
    EXPECT_EQ(page.Labels(0), (std::array<std::string, 3>{"B(Lat.)", "L(Lon.)", "H"}));
    EXPECT_TRUE(page.Point().name.empty() && page.Point().a1.empty() && page.Point().b3.empty());
}

// Four plane parameters need two points with two equations each. Seven parameters need three
// points, since two would give only six equations.
TEST_F(SolveWizardTest, FinishNeedsTwoOrThreeValidPoints) {
    struct Case {
        SolveWizardKind kind;
        int firstEnabledPage;  // counted from 0
    };
    // Over entries 0 to 3, Finish must read off, on, on, on for the four-parameter wizard and off,
    // off, on, on for the seven-parameter one. The pages are left without any text, so the count
    // depends on the valid flag and not on filled boxes.
    for (const Case c : {Case{SolveWizardKind::Four, 1}, Case{SolveWizardKind::Seven, 2}}) {
        CSolveWizard wizard(c.kind, m_project.string(), *m_library);
        for (int i = 0; i < 4; ++i) {
            CSolvePointPage page = wizard.CurrentPage();
            EXPECT_EQ(page.FinishEnabled(), i >= c.firstEnabledPage) << i;
            if (i == c.firstEnabledPage) {
                // Clearing "有效" drops below the minimum; setting it again restores it.
                page.SetValid(false);
                EXPECT_FALSE(page.FinishEnabled());
                page.SetValid(true);
                EXPECT_TRUE(page.FinishEnabled());
            }
            // The flag was set back to valid before this call, so the entry still counts on the
            // pages that follow.
            wizard.LeavePage(kSolvePageNext, page);
        }
    }
    // The labels follow a kind list.
    CSolvePointPage page = CSolveWizard(SolveWizardKind::Four, m_project.string(), *m_library).CurrentPage();
    // The two sides get different kinds, which shows that each set of labels follows its own list.
    page.SetKind(0, kCommonPointXYH);
    page.SetKind(1, kCommonPointXYZ);
    EXPECT_EQ(page.Labels(0), (std::array<std::string, 3>{"x(north)", "y(east)", "H"}));
    EXPECT_EQ(page.Labels(1), (std::array<std::string, 3>{"X", "Y", "Z"}));
}

// The count shown on a page must cover the entries up to that page only. A running total that was
// not taken back on "<<" would keep counting the entries behind it.
TEST_F(SolveWizardTest, GoingBackKeepsTheValidCountOfTheShownPage) {
    CSolveWizard wizard(SolveWizardKind::Seven, m_project.string(), *m_library);
    const std::vector<CommonPoint> points = SimilarPoints(4);
    const uint8_t valid[] = {1, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        CSolvePointPage page = wizard.CurrentPage();
        page.Point() = points[i];
        page.Point().valid = valid[i];
        // The fourth entry is left with "<<" rather than ">>", so its point has to be stored on
        // the way back too.
        wizard.LeavePage(i < 3 ? kSolvePageNext : kSolvePageBack, page);
    }
    // Back from the 4th (valid) to the 3rd (valid), then to the 2nd (invalid).
    const int expected[] = {2, 1, 1};  // valid entries up to and including the shown one
    for (int step = 0; step < 3; ++step) {
        const CSolvePointPage page = wizard.CurrentPage();
        EXPECT_EQ(page.EntryIndex(), 2 - step);
        EXPECT_EQ(page.ValidCount(), expected[step]) << step;
        EXPECT_EQ(page.Point().name, points[2 - step].name);
        // The last round presses "<<" on the first entry, where no earlier one exists; the check
        // below expects all four points to remain.
        wizard.LeavePage(kSolvePageBack, page);
    }
    EXPECT_EQ(wizard.Points().size(), 4u);
}

TEST_F(SolveWizardTest, TheLastEntryTheSolverTakesKeepsThePointsEntered) {
    CSolveWizard wizard(SolveWizardKind::Four, m_project.string(), *m_library);
    const std::vector<CommonPoint> points = SimilarPoints(kFourParameterCapacity);
    // Fills every entry but the last, so the wizard stands on index kFourParameterCapacity - 1
    // afterwards.
    for (int i = 0; i < kFourParameterCapacity - 1; ++i) {
        CSolvePointPage page = wizard.CurrentPage();
        page.Point() = points[i];
        ASSERT_EQ(wizard.LeavePage(kSolvePageNext, page), CSolveWizard::Step::ShowPage);
    }
    CSolvePointPage last = wizard.CurrentPage();
    ASSERT_EQ(last.EntryIndex(), kFourParameterCapacity - 1);
    // There is no room for a further entry, so the page offers only the way back or the finish.
    EXPECT_FALSE(last.NextEnabled());
    EXPECT_TRUE(last.BackEnabled());
    EXPECT_TRUE(last.FinishEnabled());
    last.Point() = points.back();
    // ">>" (were it pressed) and "<<" neither end the wizard nor drop a point.
    EXPECT_EQ(wizard.LeavePage(kSolvePageNext, last), CSolveWizard::Step::ShowPage);
    EXPECT_EQ(wizard.EntryIndex(), kFourParameterCapacity - 1);
    EXPECT_EQ(wizard.LeavePage(kSolvePageBack, wizard.CurrentPage()), CSolveWizard::Step::ShowPage);
    EXPECT_EQ(wizard.EntryIndex(), kFourParameterCapacity - 2);
    ASSERT_EQ(wizard.Points().size(), size_t(kFourParameterCapacity));
    // Going forward again must show the stored last point and not a blank entry.
    EXPECT_EQ(wizard.LeavePage(kSolvePageNext, wizard.CurrentPage()), CSolveWizard::Step::ShowPage);
    EXPECT_EQ(wizard.CurrentPage().Point().name, points.back().name);
    // Finish there solves over all of them.
    EXPECT_EQ(wizard.LeavePage(kSolvePageFinish, wizard.CurrentPage()), CSolveWizard::Step::Solve);
    ASSERT_TRUE(wizard.Solve());
    const std::string log = ReadAll(wizard.LogPath());
    // The log writes one line of 67 dashes per point, so the number of these lines is the number
    // of points logged.
    EXPECT_EQ(Count(log, std::string(67, '-')), kFourParameterCapacity);
    // The points were built with scale 1.000002, and (1.000002 - 1) * 1e6 = 2 ppm.
    EXPECT_EQ(wizard.ResultTexts()[7], "2.000ppm");
    // Cancel on that page ends the wizard.
    CSolveWizard again(SolveWizardKind::Four, m_project.string(), *m_library);
    EXPECT_EQ(again.Points().size(), size_t(kFourParameterCapacity));  // read back from the log
    // The points read back do not move the wizard forward; it starts at the first entry and has to
    // be walked to the last one.
    for (int i = 0; i < kFourParameterCapacity - 1; ++i) again.LeavePage(kSolvePageNext, again.CurrentPage());
    EXPECT_EQ(again.LeavePage(kSolvePageCancel, again.CurrentPage()), CSolveWizard::Step::End);
}

TEST_F(SolveWizardTest, FourParametersSolveOverTheEntriesUpToFinish) {
    CSolveWizard wizard(SolveWizardKind::Four, m_project.string(), *m_library);
    wizard.ChooseSystems("WGS-84", "Beijing 54");
    std::vector<CommonPoint> points = SimilarPoints(5);
    points[1].valid = 0;
    // A fifth point is entered, then the user goes back and finishes on the fourth.
    for (const CommonPoint& p : points) {
        CSolvePointPage page = wizard.CurrentPage();
        page.Point() = p;
        ASSERT_EQ(wizard.LeavePage(kSolvePageNext, page), CSolveWizard::Step::ShowPage);
    }
    // Five times ">>" leaves the wizard on a blank sixth entry, index 5. Two steps back lead over
    // index 4 to index 3, the fourth point.
    wizard.LeavePage(kSolvePageBack, wizard.CurrentPage());
    wizard.LeavePage(kSolvePageBack, wizard.CurrentPage());
    ASSERT_EQ(wizard.EntryIndex(), 3);
    EXPECT_EQ(wizard.LeavePage(kSolvePageFinish, wizard.CurrentPage()), CSolveWizard::Step::Solve);
    ASSERT_TRUE(wizard.Solve());
    const std::vector<std::string>& texts = wizard.ResultTexts();
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(wizard.ResultLabels()[3], "误差=");
    EXPECT_EQ(texts[3], "0.000 m");
    // The typed points carry 0.1 mm: the values agree to that over a few km.
    EXPECT_NEAR(std::atof(texts[6].c_str()), -0.001 * 180 / 3.141592653589793, 1e-6);
    EXPECT_NE(texts[6].find(" degree"), std::string::npos);
    // The tolerance of 0.02 ppm amounts to 0.1 mm over 5 km, the rounding of the typed coordinates
    // over the extent of these points.
    EXPECT_NEAR(std::atof(texts[7].c_str()), 2.0, 0.02);
    EXPECT_NE(texts[7].find("ppm"), std::string::npos);
    const std::string log = ReadAll(wizard.LogPath());
    // The substring includes the line end, so the "\r\n" is compared as well as the column widths.
    EXPECT_EQ(log.substr(0, log.find('\n') + 1), std::string(24, ' ') + "WGS-84 " + std::string(20, ' ') + "Beijing 54\r\n");
    EXPECT_NE(log.find("P4"), std::string::npos);
    EXPECT_EQ(log.find("P5"), std::string::npos);  // behind the finish: not solved, not logged
    // An invalid entry before the finish still goes into the log with its mark, so the next run
    // can offer it again.
    EXPECT_NE(log.find("P2    ;INVALID"), std::string::npos);

    // The next run offers the systems and the points of this one again.
    CSolveWizard next(SolveWizardKind::Four, m_project.string(), *m_library);
    EXPECT_EQ(next.PresetIndex(0), 0);
    EXPECT_EQ(next.SystemName(1), "Beijing");  // the log keeps a name's first word only
    // "Beijing" equals neither name in the library, so no row is preselected, although the name
    // itself was read.
    EXPECT_EQ(next.PresetIndex(1), -1);
    ASSERT_EQ(next.Points().size(), 4u);
    EXPECT_EQ(next.Points()[1].valid, 0);
    EXPECT_EQ(next.Points()[2].kindA, kCommonPointXYH);
    EXPECT_EQ(next.Points()[2].kindB, kCommonPointXYH);
    // The coordinates are compared as text: they must come back exactly as typed, without a round
    // trip through a number.
    EXPECT_EQ(next.Points()[3].a1, points[3].a1);
    EXPECT_EQ(next.Points()[3].b2, points[3].b2);
}

TEST_F(SolveWizardTest, CancelKeepsThePreviousLog) {
    CSolveWizard first(SolveWizardKind::Four, m_project.string(), *m_library);
    first.ChooseSystems("WGS-84", "WGS-84");
    ASSERT_EQ(EnterPoints(first, SimilarPoints(3), 2), CSolveWizard::Step::Solve);
    ASSERT_TRUE(first.Solve());
    const std::string before = ReadAll(first.LogPath());

    CSolveWizard second(SolveWizardKind::Four, m_project.string(), *m_library);
    // A different system and a renamed point make sure that any write by the second wizard would
    // change the file.
    second.ChooseSystems("WGS-84", "Beijing 54");
    CSolvePointPage page = second.CurrentPage();
    page.Point().name = "CHANGED";
    EXPECT_EQ(second.LeavePage(kSolvePageNext, page), CSolveWizard::Step::ShowPage);
    EXPECT_EQ(second.LeavePage(kSolvePageCancel, second.CurrentPage()), CSolveWizard::Step::End);
    EXPECT_EQ(ReadAll(first.LogPath()), before);
}

// A log of the wizard's name that is a pipe is never opened: the read-back
// (whose open would wait for a writer and hold the wizard) starts empty as
// without a log, and the solve writes its log aside and renames it over the
// pipe (an open for writing would wait for a reader).
TEST_F(SolveWizardTest, ALogThatIsAPipeHoldsNeitherTheReadBackNorTheSolve) {
    const fs::path log = m_project / kFourParameterLogName;
    // The optional lets the test end the watch before it opens the pipe itself further down.
    std::optional<vtest::WatchedFifo> fifo(std::in_place, log);
    CSolveWizard wizard(SolveWizardKind::Four, m_project.string(), *m_library);
    EXPECT_TRUE(wizard.Points().empty());
    EXPECT_EQ(wizard.SystemName(0), "");
    EXPECT_FALSE(fifo->WasOpened()) << "the read-back opened the pipe";
    fifo.reset();
    // Held open both ways here, a plain open for writing would pass and
    // write into the pipe.
    const int held = ::open(log.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    wizard.ChooseSystems("WGS-84", "WGS-84");
    ASSERT_EQ(EnterPoints(wizard, SimilarPoints(3), 2), CSolveWizard::Step::Solve);
    EXPECT_TRUE(wizard.Solve());
    ::close(held);
    ASSERT_TRUE(fs::is_regular_file(log)) << "the log took the pipe's place";
    EXPECT_NE(ReadAll(log).find("P3"), std::string::npos);
}

// One of three points is invalid, which leaves two where seven parameters need three. LeavePage
// still answers Solve, since EnterPoints passes the Finish id without asking whether the button is
// enabled; it is Solve() that refuses, and it must do so before a log is created.
TEST_F(SolveWizardTest, TooFewValidPointsEndWithoutALog) {
    CSolveWizard wizard(SolveWizardKind::Seven, m_project.string(), *m_library);
    std::vector<CommonPoint> points = SimilarPoints(3);
    points[0].valid = 0;
    EXPECT_EQ(EnterPoints(wizard, points, 2), CSolveWizard::Step::Solve);
    EXPECT_FALSE(wizard.Solve());
    EXPECT_FALSE(fs::exists(wizard.LogPath()));
}

TEST_F(SolveWizardTest, TheLogReadBackKeepsKindsValidityAndDropsACutBlock) {
    const std::string path = (m_project / "Seven.log").string();
    const std::string sep = std::string(67, '-') + "\n";
    // The stream is a temporary that is closed at the end of this statement, so the text is on
    // disk before the wizard reads it. Each coordinate line holds the value of the first system
    // and then that of the second: a1 b1, a2 b2, a3 b3.
    std::ofstream(path, std::ios::binary)
        << "                        WGS-84                     Beijing 54\n"
        << sep << "K1    ;VALID  xyH    BLH    \n"
        << "  3450000.1   31:10:00.0N\n   433000.2   121:12:00.0E\n  12.5   10.1\n"
        << sep << "K2    ;INVALID    XYZ    XYZ    \n"
        << "1 2\n3 4\n5\n"
        << sep << "K3 with blanks    ;VALID  BLH    BLH    \n"
        << "a b\n";  // cut off: dropped
    CSolveWizard wizard(SolveWizardKind::Seven, m_project.string(), *m_library);
    EXPECT_EQ(wizard.SystemName(0), "WGS-84");
    EXPECT_EQ(wizard.SystemName(1), "Beijing");  // a name's first word only
    EXPECT_EQ(wizard.PresetIndex(1), -1);
    // K1 and K2 have all three coordinate lines. K3 ends after its first one and is left out
    // entirely.
    ASSERT_EQ(wizard.Points().size(), 2u);
    const CommonPoint& k1 = wizard.Points()[0];
    EXPECT_EQ(k1.valid, 1);
    EXPECT_EQ(k1.kindA, kCommonPointXYH);
    EXPECT_EQ(k1.kindB, kCommonPointBLH);
    EXPECT_EQ(k1.a1, "3450000.1");
    EXPECT_EQ(k1.b2, "121:12:00.0E");
    EXPECT_EQ(k1.b3, "10.1");
    const CommonPoint& k2 = wizard.Points()[1];
    EXPECT_EQ(k2.valid, 0);
    EXPECT_EQ(k2.kindA, kCommonPointXYZ);
    EXPECT_EQ(k2.a3, "5");
    // The last line of K2 holds only "5", so the second height stays empty and the point is kept
    // all the same.
    EXPECT_EQ(k2.b3, "");
    // No log at all: nothing offered.
    const SolveLogPrefill none = ReadSolveLogPrefill((m_project / "none.log").string());
    EXPECT_TRUE(none.systemA.empty() && none.points.empty());
}

// PROJ's Helmert parameters of tests/fixtures/helmert_cases.csv.
constexpr double kDx = -120.512, kDy = 85.307, kDz = 40.218;
constexpr double kRx = 1.2345, kRy = -0.8761, kRz = 2.5019, kScalePpm = 3.5;

TEST_F(SolveWizardTest, SevenParametersRecoverProjHelmert) {
    std::vector<CommonPoint> points;
    std::ifstream in(coordstest::FixturePath("helmert_cases.csv"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        double v[12];
        // A line counts only if all twelve numbers can be read, so a heading or a damaged line is
        // passed over. Columns 3 to 5 become the first side and 6 to 8 the second; the others are
        // read but not used.
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2],
                        &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]) != 12)
            continue;
        CommonPoint p;
        p.name = "H" + std::to_string(points.size() + 1);
        p.kindA = p.kindB = kCommonPointXYZ;
        // Six decimals instead of the four of GridPoint keep the rounding well below the
        // tolerances checked at the end.
        p.a1 = Number(v[3], 6), p.a2 = Number(v[4], 6), p.a3 = Number(v[5], 6);
        p.b1 = Number(v[6], 6), p.b2 = Number(v[7], 6), p.b3 = Number(v[8], 6);
        points.push_back(p);
    }
    // Also stops the test when the fixture could not be read; an empty list would make finishAt -1
    // below and index past the end.
    ASSERT_GE(points.size(), 6u);

    // Whatever system was current before comes back after the solve.
    TORVIN_DATUM other;
    other.centralMeridianText = "3:00:00.00000E";
    other.semiMajorAxis = 6378140.0;
    SetCoordinateSystem(DatumToCoordSysParam(other));
    // Set after SetCoordinateSystem, so that installing the system cannot overwrite it.
    CurrentCoordSys().localRotation = 0.002;
    // This has to be a copy: a reference to the current state would compare the state with itself
    // after the solve.
    const CoordSysState before = CurrentCoordSys();

    CSolveWizard wizard(SolveWizardKind::Seven, m_project.string(), *m_library);
    wizard.ChooseSystems("WGS-84", "Beijing 54");
    ASSERT_EQ(EnterPoints(wizard, points, static_cast<int>(points.size()) - 1), CSolveWizard::Step::Solve);
    ASSERT_TRUE(wizard.Solve());
    EXPECT_EQ(CurrentCoordSys().a, before.a);
    EXPECT_EQ(CurrentCoordSys().centralMeridian, before.centralMeridian);
    EXPECT_EQ(CurrentCoordSys().localRotation, before.localRotation);

    const std::vector<std::string>& t = wizard.ResultTexts();
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(wizard.ResultLabels()[0], "error=");
    EXPECT_LT(std::atof(t[0].c_str()), 1e-3);
    // PROJ scales the rotations by 1 + s as well: a centimetre at most here.
    EXPECT_NEAR(std::atof(t[1].c_str()), kDx, 0.02);
    EXPECT_NEAR(std::atof(t[2].c_str()), kDy, 0.02);
    EXPECT_NEAR(std::atof(t[3].c_str()), kDz, 0.02);
    EXPECT_NEAR(std::atof(t[4].c_str()), kRx, 1e-3);
    EXPECT_NEAR(std::atof(t[5].c_str()), kRy, 1e-3);
    EXPECT_NEAR(std::atof(t[6].c_str()), kRz, 1e-3);
    // The constant is in millionths while the result text is a plain ratio, so 3.5 is compared as
    // 0.0000035.
    EXPECT_NEAR(std::atof(t[7].c_str()), kScalePpm * 1e-6, 1e-9);
    EXPECT_TRUE(fs::exists(wizard.LogPath()));
}

TEST_F(SolveWizardTest, FourParameterSolveKeepsTheCurrentSystemToo) {
    SetCoordinateSystem(DatumToCoordSysParam(TORVIN_DATUM()));
    CurrentCoordSys().localRotation = 0.003;
    // An axis that differs from the 6378245 of Beijing 54 and was set by hand; it shows that the
    // state itself is restored and not set up again from a datum record.
    CurrentCoordSys().a = 6378100.0;
    const CoordSysState before = CurrentCoordSys();
    CSolveWizard wizard(SolveWizardKind::Four, m_project.string(), *m_library);
    wizard.ChooseSystems("WGS-84", "Beijing 54");
    ASSERT_EQ(EnterPoints(wizard, SimilarPoints(3), 2), CSolveWizard::Step::Solve);
    ASSERT_TRUE(wizard.Solve());
    EXPECT_EQ(CurrentCoordSys().a, before.a);
    EXPECT_EQ(CurrentCoordSys().f, before.f);
    EXPECT_EQ(CurrentCoordSys().localRotation, before.localRotation);
}

TEST_F(SolveWizardTest, TheLogOpensInTheDesktopViewerAsOneArgument) {
    CSolveWizard wizard(SolveWizardKind::Four, m_project.string(), *m_library);
    std::vector<std::string> opened;
    // The lambda stands in for starting a program: it records the path and reports a successful
    // start. No solve runs before, so ViewLog must pass the path on even though this test has
    // written no log.
    const platform::ProgramRun run = wizard.ViewLog([&opened](const std::string& path) {
        opened.push_back(path);
        return platform::ProgramRun{true, -1, {}};
    });
    EXPECT_TRUE(run.started);
    // The folder's blank stays inside the one argument; no shell splits it.
    EXPECT_EQ(opened, (std::vector<std::string>{(m_project / "FourParament.log").string()}));
}

}  // namespace
