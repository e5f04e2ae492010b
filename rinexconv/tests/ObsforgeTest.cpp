// The converter program, driven with the command line the conversion dialog
// builds, and its failures.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NavTestSupport.h"
#include "ObsmillTestSupport.h"
#include "api/Crc32.h"
#include "platform/testing/TestData.h"

using namespace obsmill_test;

namespace {

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// Runs obsforge through the shell with the given argument text.
RunResult RunObsforge(const TempDir& dir, const std::string& arguments) {
    const std::string outPath = dir.File("stdout.txt"), errPath = dir.File("stderr.txt");
    const std::string cmd = std::string("'") + OBSFORGE_PATH + "' " + arguments + " >'" + outPath + "' 2>'" + errPath + "'";
    const int status = std::system(cmd.c_str());
    RunResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (const auto& l : ReadLines(outPath)) r.out += l + "\n";
    for (const auto& l : ReadLines(errPath)) r.err += l + "\n";
    return r;
}

// The dialog's parameters for one raw file, item by item, each followed by a blank.
std::string DialogCommandLine(const std::string& path, int version, const std::string& systems, int interval,
                              const char* fileType = "--FileTYPE 2 ", int separateNav = 0) {
    return "--filename \"" + path + "\" --VER " + std::to_string(version) +
           " --prog GNSS Software --runby Company --rec1 Receiver --apppos0 0.0000 --apppos1 0.0000 "
           "--apppos2 0.0000 --marker MARKER --ant1 \"Unknown\" --antdel0 1.2500 --rec1 \"SN 4711\" " +
           systems + "--Interval " + std::to_string(interval) + " --SEPNAV " + std::to_string(separateNav) + " " + fileType;
}

class Obsforge : public ::testing::Test {
protected:
    void SetUp() override {
        const auto src = vtest::TestDataFile("novatel/oemv_200911218.gps");
        if (!std::filesystem::exists(src)) GTEST_SKIP() << "test data not found: " << src;
        std::filesystem::create_directories(m_dir.Path() / "my data");
        m_input = (m_dir.Path() / "my data" / "oemv_200911218.gps").string();
        std::filesystem::copy_file(src, m_input);
        m_output = (m_dir.Path() / "my data" / "oemv_200911218.09O").string();
    }
    TempDir m_dir;
    std::string m_input, m_output;
};

TEST_F(Obsforge, ConvertsWithTheDialogsCommandLine) {
    const RunResult r = RunObsforge(m_dir, DialogCommandLine(m_input, 5, "--A 1 ", 0));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("wrote " + m_output), std::string::npos) << r.out;
    const RinexObsFile f = ReadRinexObs(m_output);
    EXPECT_DOUBLE_EQ(f.version, 3.02);
    EXPECT_EQ(f.epochs.size(), 46u);
    bool sawGlonass = false;
    for (const auto& e : f.epochs)
        for (const auto& [sat, v] : e.values) sawGlonass = sawGlonass || sat[0] == 'R';
    EXPECT_TRUE(sawGlonass);
    std::string header;
    for (const auto& l : f.header) header += l + "\n";
    EXPECT_NE(header.find("GNSS Software       Company"), std::string::npos);
    EXPECT_NE(header.find("SN 4711             Receiver"), std::string::npos);
    EXPECT_NE(header.find("        1.2500        0.0000        0.0000"), std::string::npos);
}

TEST_F(Obsforge, AcceptsTheParametersAsOneString) {
    // The way the parameters reach the program when they are handed over whole.
    const RunResult r = RunObsforge(m_dir, "'" + DialogCommandLine(m_input, 1, "--G 1 --R 0 --E 0 --C 1 --J 1 ", 5) + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const RinexObsFile f = ReadRinexObs(m_output);
    EXPECT_DOUBLE_EQ(f.version, 2.11);
    EXPECT_EQ(f.epochs.size(), 10u);   // 23:07:00 to 23:07:45 every 5 s
    for (const auto& e : f.epochs)
        for (const auto& [sat, v] : e.values) EXPECT_EQ(sat[0], 'G');
}

TEST_F(Obsforge, VersionIndexMapsToTheWrittenVersion) {
    const std::pair<int, double> cases[] = {{0, 2.10}, {2, 2.11}, {3, 3.01}, {4, 3.01}, {8, 3.02}};
    for (const auto& [index, version] : cases) {
        const RunResult r = RunObsforge(m_dir, DialogCommandLine(m_input, index, "--A 1 ", 60));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_DOUBLE_EQ(ReadRinexObs(m_output).version, version) << index;
    }
    const RunResult help = RunObsforge(m_dir, "--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("6 3.03 -> 3.02"), std::string::npos) << help.out;
}

TEST_F(Obsforge, SeparateNavigationFilesOrOneMixedFile) {
    struct Case { int versionIndex, separate; const char* present; const char* absent; };
    const Case cases[] = {
        {1, 0, "NG", "P"},   // RINEX 2.11: no mixed file exists
        {5, 1, "NG", "P"},   // RINEX 3.02, one file per system
        {5, 0, "P", "NG"},   // RINEX 3.02 merged (read below)
    };
    const std::string base = m_output.substr(0, m_output.size() - 1);
    for (const Case& c : cases) {
        for (const char* l : {"N", "G", "P"}) std::filesystem::remove(base + l);
        const RunResult r =
            RunObsforge(m_dir, DialogCommandLine(m_input, c.versionIndex, "--A 1 ", 0, "--FileTYPE 2 ", c.separate));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const char* l = c.present; *l; ++l) {
            EXPECT_TRUE(std::filesystem::exists(base + *l)) << c.versionIndex << c.separate << *l;
            EXPECT_NE(r.out.find("wrote " + base + *l), std::string::npos) << r.out;
        }
        for (const char* l = c.absent; *l; ++l) EXPECT_FALSE(std::filesystem::exists(base + *l)) << *l;
    }
    // The mixed file holds every system's records under one header.
    const NavFile mixed = ReadRinexNav(base + "P");
    ASSERT_TRUE(mixed.error.empty()) << mixed.error;
    EXPECT_EQ(mixed.header[0],
              "     3.02           N: GNSS NAV DATA    M: Mixed            RINEX VERSION / TYPE");
    int gps = 0, glonass = 0;
    for (const NavRecord& rec : mixed.records) {
        gps += rec.sat[0] == 'G';
        glonass += rec.sat[0] == 'R';
    }
    EXPECT_EQ(gps, 25);
    EXPECT_EQ(glonass, 8);
    EXPECT_EQ(HeaderLine(mixed, "LEAP SECONDS").substr(0, 6), "    15");
}

// What obsforge writes of a log follows the file's time line. A log joined
// to itself gives each epoch once. A range record or a run of them (1, 6
// or 11, a quarter of the log) whose time is damaged (its checksum made to
// hold) drops itself alone wherever it lies and whatever it says, never
// written and never the time that drops the good epochs after it; except
// where it still goes forward with the rest within a week (a run at the
// end dated ahead, at the start dated back), which reads as a gap and is
// written. The run says how many epochs it dropped.
TEST_F(Obsforge, EpochsOffTheTimeLineAreDroppedAndCounted) {
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(m_input, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<size_t> ranges;   // where the range records start
    for (size_t i = 0; i + 28 <= bytes.size();) {
        const size_t length = bytes[i + 3] + (bytes[i + 8] | bytes[i + 9] << 8) + 4u;
        if (bytes[i] != 0xAA || bytes[i + 1] != 0x44 || bytes[i + 2] != 0x12 || i + length > bytes.size() ||
            !obsmill::Crc32Check(&bytes[i], length)) {
            ++i;
            continue;
        }
        if ((bytes[i + 4] | bytes[i + 5] << 8) == 140) ranges.push_back(i);
        i += length;
    }
    ASSERT_EQ(ranges.size(), 46u);   // 23:07:00 to 23:07:45, one a second
    // The records [record, record + run) with their week and milliseconds
    // made by `redate`, sealed again.
    const auto redated = [&](size_t record, size_t run, auto redate) {
        std::vector<uint8_t> copy = bytes;
        for (size_t k = record; k < record + run; ++k) {
            const size_t at = ranges[k];
            const size_t checked = copy[at + 3] + (copy[at + 8] | copy[at + 9] << 8);
            uint16_t week = uint16_t(copy[at + 14] | copy[at + 15] << 8);
            uint32_t ms = uint32_t(copy[at + 16] | copy[at + 17] << 8 | copy[at + 18] << 16 | uint32_t(copy[at + 19]) << 24);
            redate(week, ms);
            PutU16(copy, at + 14, week);
            PutU32(copy, at + 16, ms);
            PutU32(copy, at + checked, obsmill::Crc32(&copy[at], checked));
        }
        return copy;
    };
    const auto inWeek = [](uint16_t week) { return [week](uint16_t& w, uint32_t&) { w = week; }; };
    const auto movedBy = [](int64_t seconds) {
        return [seconds](uint16_t& w, uint32_t& ms) {
            const int64_t t = int64_t(w) * 604800000 + ms + seconds * 1000;
            w = uint16_t(t / 604800000);
            ms = uint32_t(t % 604800000);
        };
    };
    // The log's epochs are 2009-12-18 23:07:00 + 0-45 s; what is kept is
    // given by the seconds of its first and last epoch from 23:07:00.
    const auto key = [](int64_t fromFirstS) {
        const std::time_t t = std::time_t(1261177620 + fromFirstS);   // 2009-12-18 23:07:00
        std::tm c{};
        gmtime_r(&t, &c);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S.000", &c);
        return std::string(text);
    };
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        size_t epochs;
        int64_t firstS, lastS;
    };
    std::vector<uint8_t> joined = bytes;
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    std::vector<Case> cases = {{"joined to itself", joined, 46, 0, 45}};
    for (const size_t record : {size_t(0), size_t(20), size_t(45)})
        for (const uint16_t week : {1, 1000, 1561, 1563, 4000, 65535})
            cases.push_back({"record " + std::to_string(record) + " in week " + std::to_string(week),
                             redated(record, 1, inWeek(week)), 45, record == 0 ? 1 : 0, record == 45 ? 44 : 45});
    for (const size_t run : {size_t(1), size_t(6), size_t(11)})
        for (const int64_t seconds : {int64_t(1200), int64_t(7200), int64_t(86400)})
            for (const int sign : {1, -1}) {
                const int64_t by = sign * seconds;
                const std::string moved = std::to_string(run) + " moved by " + std::to_string(by) + " s";
                // At the start dated back, at the end dated ahead: a gap.
                cases.push_back({"the first " + moved, redated(0, run, movedBy(by)), sign < 0 ? 46 : 46 - run,
                                 sign < 0 ? by : int64_t(run), 45});
                cases.push_back({"the middle " + moved, redated((46 - run) / 2, run, movedBy(by)), 46 - run, 0, 45});
                cases.push_back({"the last " + moved, redated(46 - run, run, movedBy(by)), sign > 0 ? 46 : 46 - run, 0,
                                 sign > 0 ? 45 + by : 45 - int64_t(run)});
            }
    const std::string input = m_dir.File("damaged.gps");
    const std::string output = m_dir.File("damaged.09O");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(input, c.bytes);
        std::filesystem::remove(output);
        const RunResult r = RunObsforge(m_dir, DialogCommandLine(input, 5, "--A 1 ", 0, "--FileTYPE 2 ", 1));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const RinexObsFile f = ReadRinexObs(output);
        ASSERT_EQ(f.epochs.size(), c.epochs) << f.error;
        for (size_t i = 1; i < f.epochs.size(); ++i) EXPECT_LT(f.epochs[i - 1].Key(), f.epochs[i].Key());
        EXPECT_EQ(f.epochs.front().Key(), key(c.firstS));
        EXPECT_EQ(f.epochs.back().Key(), key(c.lastS));
        const size_t dropped = (c.what == "joined to itself" ? 92 : 46) - c.epochs;
        const std::string said = std::to_string(dropped) + (dropped == 1 ? " epoch of " : " epochs of ") + input +
                                 " dropped: off the file's time line (a copy, dated back, ahead of the epochs after "
                                 "it, or a week from the rest)";
        if (dropped > 0) {
            EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err.find("dropped"), std::string::npos) << r.err;
        }
    }
}

TEST_F(Obsforge, FailuresGiveAnExitCodeAndAMessage) {
    struct Case {
        const char* what;
        std::string args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"missing input", DialogCommandLine(m_dir.File("absent.gps"), 5, "--A 1 ", 0), 2, "not found"},
        {"folder as input", DialogCommandLine(m_dir.Path().string(), 5, "--A 1 ", 0), 2,
         "cannot be read: " + m_dir.Path().string() + " (a folder, not a regular file)"},
        {"no file type", DialogCommandLine(m_input, 5, "--A 1 ", 0, ""), 3, "not a raw receiver"},
        // A raw log holds no RTCM 3 frame, and is said to hold none.
        {"raw file read as RTCM 3", DialogCommandLine(m_input, 5, "--A 1 ", 0, "--DATE 2009/12/18 --FileTYPE 1 "), 3,
         "holds no RTCM 3 frame"},
        {"bad version", DialogCommandLine(m_input, 9, "--A 1 ", 0), 1, "--VER"},
        {"bad interval", DialogCommandLine(m_input, 5, "--A 1 ", 7), 1, "--Interval"},
        {"day the month lacks", DialogCommandLine(m_input, 5, "--A 1 ", 0, "--DATE 2019/02/30 --FileTYPE 1 "), 1,
         "--DATE"},
        {"date before GPS time", DialogCommandLine(m_input, 5, "--A 1 ", 0, "--DATE 1980/01/05 --FileTYPE 1 "), 1,
         "--DATE"},
        {"date in another form", DialogCommandLine(m_input, 5, "--A 1 ", 0, "--DATE 2019-10-17 --FileTYPE 1 "), 1,
         "--DATE"},
        // A day far ahead was written as data of that day (2099 named .99O,
        // as 1999); a day of GPS week 0 wrote nothing, said to be epochs
        // that did not go forward in time.
        {"date far ahead", DialogCommandLine(m_input, 5, "--A 1 ", 0, "--DATE 2099/12/31 --FileTYPE 1 "), 1,
         "--DATE 2099/12/31 lies after today"},
        {"first day of GPS time", DialogCommandLine(m_input, 5, "--A 1 ", 0, "--DATE 1980/01/06 --FileTYPE 1 "), 1,
         "--DATE 1980/01/06 lies in GPS week 0 (1980/01/06 to 1980/01/12), the week a receiver reports before its "
         "clock is set"},
        {"last day of GPS week 0", DialogCommandLine(m_input, 5, "--A 1 ", 0, "--DATE 1980/01/12 --FileTYPE 1 "), 1,
         "lies in GPS week 0"},
        {"no file", "--VER 5", 1, "--filename"},
        {"unknown option", "--frobnicate 1", 1, "frobnicate"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunObsforge(m_dir, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(m_output));
}

// The GPS day after today's by this computer's clock (GPS time runs 18 s
// ahead of UTC), "yyyy/mm/dd".
std::string GpsTomorrow() {
    const std::time_t t = std::time(nullptr) + 18 + 86400;
    std::tm c{};
    gmtime_r(&t, &c);
    char text[16];
    std::strftime(text, sizeof text, "%Y/%m/%d", &c);
    return text;
}

// Tomorrow is refused as a day after today, whatever day the test runs on.
// (Every day up to 2099 was taken.)
TEST_F(Obsforge, TomorrowIsRefused) {
    // Should the day turn between the test's clock and obsforge's, the run
    // goes again.
    for (int run = 0; run < 2; ++run) {
        const std::string tomorrow = GpsTomorrow();
        const std::string date = "--DATE " + tomorrow + " --FileTYPE 1 ";
        const RunResult r = RunObsforge(m_dir, DialogCommandLine(m_input, 5, "--A 1 ", 0, date.c_str()));
        if (GpsTomorrow() != tomorrow) continue;
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("--DATE " + tomorrow + " lies after today"), std::string::npos) << r.err;
        break;
    }
    EXPECT_FALSE(std::filesystem::exists(m_output));
}

// An input that is no regular file is named with what it is, as the
// program names such files; one that does not open, with the system's
// reason. A FIFO is never opened (its open would wait for a writer). (Each
// was "cannot be read" alone.)
TEST_F(Obsforge, UnreadableInputIsReportedWithItsReason) {
    const std::string folder = m_dir.File("folder.gps"), fifo = m_dir.File("fifo.gps");
    std::filesystem::create_directory(folder);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, const char*> inputs[] = {
        {folder, "a folder, not a regular file"},
        {fifo, "a named pipe, not a regular file"},
        {"/dev/null", "a device, not a regular file"},
    };
    for (const auto& [input, why] : inputs) {
        const RunResult r = RunObsforge(m_dir, DialogCommandLine(input, 5, "--A 1 ", 0));
        EXPECT_EQ(r.exitCode, 2) << input;
        EXPECT_NE(r.err.find("obsforge: input file cannot be read: " + input + " (" + why + ")"), std::string::npos)
            << r.err;
    }
    // Root reads a file without read permission.
    if (geteuid() == 0) return;
    std::filesystem::permissions(m_input, std::filesystem::perms::none);
    const RunResult r = RunObsforge(m_dir, DialogCommandLine(m_input, 5, "--A 1 ", 0));
    std::filesystem::permissions(m_input, std::filesystem::perms::owner_all);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("cannot be read: " + m_input + " (Permission denied)"), std::string::npos) << r.err;
}

TEST_F(Obsforge, FileWithoutObservationsIsAFailure) {
    const std::string empty = m_dir.File("empty.gps");
    WriteBytes(empty, std::vector<uint8_t>(100, 0x55));
    const RunResult r = RunObsforge(m_dir, DialogCommandLine(empty, 5, "--A 1 ", 0));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
}

// Inputs given as RTCM 3 that hold no RTCM 3 frame at all (an empty file,
// one of zeros as a failed download or a disk image leaves, 64 MiB read as
// sparse): obsforge says that, not that no ephemeris dates the data. (It
// said "no ephemeris in the stream dates its observations: give --DATE",
// though a date would have changed nothing.)
TEST_F(Obsforge, AnInputWithoutRtcmFramesIsSaidToHoldNone) {
    const std::string empty = m_dir.File("empty.rtcm3"), zeros = m_dir.File("zeros.rtcm3");
    WriteBytes(empty, {});
    {
        std::ofstream out(zeros, std::ios::binary);
    }
    std::filesystem::resize_file(zeros, 64u << 20);
    for (const std::string& input : {empty, zeros}) {
        SCOPED_TRACE(input);
        const RunResult r = RunObsforge(m_dir, DialogCommandLine(input, 5, "--A 1 ", 0, "--FileTYPE 1 ", 1));
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_NE(r.err.find("holds no RTCM 3 frame"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("--DATE"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("wrote "), std::string::npos) << r.out;
    }
}

// Receivers also log observations in forms the converter does not read: the
// run must say which logs it reads rather than only that it found nothing.
TEST_F(Obsforge, LogsItDoesNotReadAreNamed) {
    // The shared oemv file without its RANGECMPB frames: navigation only.
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(m_input, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<uint8_t> withoutRanges;
    for (size_t i = 0; i + 28 <= bytes.size();) {
        if (bytes[i] != 0xAA || bytes[i + 1] != 0x44 || bytes[i + 2] != 0x12) {
            ++i;
            continue;
        }
        const size_t length = bytes[i + 3] + (bytes[i + 8] | bytes[i + 9] << 8) + 4u;
        if (i + length > bytes.size()) break;
        if ((bytes[i + 4] | bytes[i + 5] << 8) != 140)
            withoutRanges.insert(withoutRanges.end(), bytes.begin() + long(i), bytes.begin() + long(i + length));
        i += length;
    }
    const std::string navOnly = m_dir.File("navonly.gps");
    WriteBytes(navOnly, withoutRanges);

    // Uncompressed RANGEB logs and GPSEPHEMB ephemerides only (GAVLab test 1).
    const auto rangeLogs = vtest::TestDataFile("novatel/gavlab_test1_rcvr1.dat");
    VTEST_REQUIRE_DATA(rangeLogs);
    const std::string rangeb = m_dir.File("gavlab_test1_rcvr1.dat");
    std::filesystem::copy_file(rangeLogs, rangeb);

    struct Case {
        std::string input;
        int exitCode;
        const char* said;
        const char* navigation;   // the GPS navigation file expected, or null
    };
    const Case cases[] = {
        {rangeb, 3, "holds no convertible observations; nothing written", nullptr},
        {navOnly, 0, "no RANGECMPB observations (message 140): no observation file", "navonly.09N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const RunResult r = RunObsforge(m_dir, DialogCommandLine(c.input, 1, "--A 1 ", 0, "--FileTYPE 2 ", 1));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("from RANGECMPB logs (message 140) only, not from RANGEB (message 43)"),
                  std::string::npos) << r.err;
        EXPECT_NE(r.err.find("not from GPSEPHEMB"), std::string::npos) << r.err;
        const std::string stem = c.input.substr(0, c.input.rfind('.'));
        for (const char* ext : {".09O", ".13O", ".13N"}) EXPECT_FALSE(std::filesystem::exists(stem + ext)) << ext;
        if (c.navigation) {
            EXPECT_TRUE(std::filesystem::exists(m_dir.File(c.navigation)));
        }
    }
}

}  // namespace
