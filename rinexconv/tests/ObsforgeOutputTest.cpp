// obsforge's output files when writing fails, when runs meet in one folder,
// and the command-line values it refuses.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ObsmillTestSupport.h"
#include "api/ConvTime.h"
#include "asidetag/AsideTag.h"
#include "obsio/tests/support/RtcmStreamSupport.h"
#include "rtcmstream/Frames.h"
#include "rtcmstream/StreamWeek.h"
#include "platform/testing/EndedProcess.h"
#include "platform/testing/TestData.h"

using namespace obsmill_test;
namespace fs = std::filesystem;

namespace {

struct RunLimits {
    rlim_t fileSizeLimit = RLIM_INFINITY;   // bytes
    bool asOtherUser = false;               // as "nobody", so that folder permissions bind
};

// The program "nobody" runs: the build may lie where that user cannot reach
// it (a checkout in root's home folder), so obsforge and the library it
// loads are copied into a folder of their own below the temporary folder.
// Empty, with the reason, when that user cannot reach the copy either.
struct OtherUserProgram {
    fs::path program;
    std::string whyNot;
};

bool OtherUserCanRun(const fs::path& program) {
    const pid_t pid = fork();
    if (pid == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(2);
        _exit(access(program.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

OtherUserProgram CopyForOtherUser(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path program = folder / fs::path(OBSFORGE_PATH).filename();
    const fs::path library = folder / fs::path(OBSMILL_PATH).filename();
    fs::copy_file(OBSFORGE_PATH, program, fs::copy_options::overwrite_existing, error);
    if (!error) fs::copy_file(OBSMILL_PATH, library, fs::copy_options::overwrite_existing, error);
    if (error) return {{}, "cannot copy obsforge into " + folder.string() + ": " + error.message()};
    const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    // The folder above is the test's own (made closed to others).
    for (const fs::path& p : {folder.parent_path(), folder, program, library}) fs::permissions(p, readable, error);
    if (!OtherUserCanRun(program))
        return {{}, "the user nobody cannot reach " + program.string() + " (is the temporary folder closed to others?)"};
    return {program, {}};
}

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts obsforge with the arguments, its output into files of the test's
// folder; returns the process id.
pid_t StartObsforge(const std::vector<std::string>& args, const fs::path& logStem, const RunLimits& limits,
                    const fs::path& otherUserProgram = {}) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int out = open((logStem.string() + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open((logStem.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (limits.fileSizeLimit != RLIM_INFINITY) {
        // Ignored, the signal turns the write past the limit into an EFBIG
        // error the program must see, as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limits.fileSizeLimit, limits.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(126);
    }
    if (limits.asOtherUser) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(125);
    }
    std::vector<char*> argv;
    std::string program = OBSFORGE_PATH;
    if (limits.asOtherUser) {
        // The copy beside its library: the build's own may be out of reach.
        program = otherUserProgram.string();
        setenv("LD_LIBRARY_PATH", otherUserProgram.parent_path().c_str(), 1);
    }
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

RunResult Finish(pid_t pid, const fs::path& logStem) {
    int status = 0;
    RunResult r;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    r.out = Slurp(logStem.string() + ".out");
    r.err = Slurp(logStem.string() + ".err");
    fs::remove(logStem.string() + ".out");
    fs::remove(logStem.string() + ".err");
    return r;
}

RunResult RunObsforge(const std::vector<std::string>& args, const fs::path& logStem, const RunLimits& limits = {},
                      const fs::path& otherUserProgram = {}) {
    return Finish(StartObsforge(args, logStem, limits, otherUserProgram), logStem);
}

std::vector<std::string> RawArgs(const fs::path& input, int separateNav) {
    return {"--filename", input.string(), "--VER", "5", "--prog", "obsforge", "--runby", "office", "--rec1",
            "OEMV", "--antdel0", "1.5", "--A", "1", "--Interval", "0", "--SEPNAV", std::to_string(separateNav),
            "--FileTYPE", "2"};
}

// A file's text without its creation-time line, which differs run to run.
std::string WithoutCreationTime(const fs::path& path) {
    std::string kept;
    for (const std::string& line : ReadLines(path.string()))
        if (line.find("PGM / RUN BY / DATE") == std::string::npos) kept += line + "\n";
    return kept;
}

// Every name in the folder but the input and the logs.
std::map<std::string, fs::path> FolderFiles(const fs::path& folder, const std::string& input) {
    std::map<std::string, fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name != input && e.path().extension() != ".out" && e.path().extension() != ".err")
            files[name] = e.path();
    }
    return files;
}

class ObsforgeOutput : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path src = vtest::TestDataFile("novatel/oemv_200911218.gps");
        VTEST_REQUIRE_DATA(src);
        m_folder = m_dir.Path() / "out";
        fs::create_directory(m_folder);
        m_input = m_folder / "oemv_200911218.gps";
        fs::copy_file(src, m_input);
        m_obs = m_folder / "oemv_200911218.09O";
        m_gpsNav = m_folder / "oemv_200911218.09N";
    }

public:   // the case table below prepares the folder through them
    TempDir m_dir;
    fs::path m_folder, m_input, m_obs, m_gpsNav;
};

TEST_F(ObsforgeOutput, AFailedWriteLeavesNoFileAndTheOldOutputAsItWas) {
    struct Case {
        const char* what;
        RunLimits limits;
        const char* reason;
        // prepares the folder; returns the path whose old content must stay
        std::function<fs::path(const ObsforgeOutput&)> prepare;
    };
    auto oldObservationFile = [](const ObsforgeOutput& t) {
        std::ofstream(t.m_obs) << "old observations\n";
        return t.m_obs;
    };
    const Case cases[] = {
        {"file-size limit", {20000, false}, "File too large", oldObservationFile},
        {"folder without write permission", {RLIM_INFINITY, geteuid() == 0}, "Permission denied",
         [&](const ObsforgeOutput& t) {
             const fs::path kept = oldObservationFile(t);
             fs::permissions(t.m_dir.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
             fs::permissions(t.m_input, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             fs::permissions(t.m_folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
             return kept;
         }},
        {"folder under the observation file's name", {}, "Is a directory",
         [](const ObsforgeOutput& t) {
             fs::create_directory(t.m_obs);
             std::ofstream(t.m_obs / "kept.txt") << "old observations\n";
             return t.m_obs / "kept.txt";
         }},
        {"empty folder under a navigation file's name", {}, "Is a directory",
         [&](const ObsforgeOutput& t) {
             fs::create_directory(t.m_gpsNav);
             return oldObservationFile(t);
         }},
    };
    // Root passes every permission check: the folder case runs as "nobody",
    // from a copy of obsforge that user can reach.
    TempDir programFolder;
    OtherUserProgram other;
    if (geteuid() == 0) other = CopyForOtherUser(programFolder.Path() / "bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.limits.asOtherUser && other.program.empty()) {
            std::printf("[  SKIPPED ] %s: %s\n", c.what, other.whyNot.c_str());
            continue;
        }
        const fs::path kept = c.prepare(*this);
        const std::string before = Slurp(kept);
        const RunResult r = RunObsforge(RawArgs(m_input, 1), m_dir.Path() / "log", c.limits, other.program);
        fs::permissions(m_folder, fs::perms::owner_all);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find(m_folder.string() + "/oemv_200911218.09"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("wrote"), std::string::npos) << r.out;
        EXPECT_EQ(Slurp(kept), before);
        // Nothing else: no new output, no temporary file.
        for (const auto& [name, path] : FolderFiles(m_folder, m_input.filename().string()))
            EXPECT_TRUE(path == kept || path == m_obs || path == m_gpsNav) << name;
        fs::remove_all(m_obs);
        fs::remove_all(m_gpsNav);
    }
}

TEST_F(ObsforgeOutput, ANewOutputReplacesTheOldOneWhole) {
    std::ofstream(m_obs) << std::string(1 << 20, 'x');   // longer than the new file
    const RunResult r = RunObsforge(RawArgs(m_input, 1), m_dir.Path() / "log");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string text = Slurp(m_obs);
    EXPECT_EQ(text.find('x'), std::string::npos);
    EXPECT_EQ(text.rfind("     3.02           O: GNSS OBS DATA", 0), 0u) << text.substr(0, 80);
    EXPECT_EQ(ReadRinexObs(m_obs.string()).epochs.size(), 46u);
}

TEST_F(ObsforgeOutput, ConcurrentRunsEachEndCompleteOrFailed) {
    // What one run alone writes, per-system and merged.
    std::map<std::string, std::string> single;
    for (int separate : {1, 0}) {
        const fs::path alone = m_dir.Path() / ("alone" + std::to_string(separate));
        fs::create_directory(alone);
        fs::copy_file(m_input, alone / m_input.filename());
        const RunResult r = RunObsforge(RawArgs(alone / m_input.filename(), separate), alone / "log");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const auto& [name, path] : FolderFiles(alone, m_input.filename().string()))
            single[name] = WithoutCreationTime(path);
    }
    ASSERT_TRUE(single.count("oemv_200911218.09P") && single.count("oemv_200911218.09N"));

    for (int separate : {1, 0}) {
        SCOPED_TRACE(separate ? "per-system navigation files" : "merged navigation file");
        std::vector<pid_t> runs;
        for (int i = 0; i < 8; ++i)
            runs.push_back(StartObsforge(RawArgs(m_input, separate), m_dir.Path() / ("run" + std::to_string(i)), {}));
        int succeeded = 0;
        for (int i = 0; i < 8; ++i) {
            const RunResult r = Finish(runs[size_t(i)], m_dir.Path() / ("run" + std::to_string(i)));
            if (r.exitCode == 0) {
                ++succeeded;
                EXPECT_NE(r.out.find("wrote " + m_obs.string()), std::string::npos) << r.out;
            } else {
                EXPECT_EQ(r.exitCode, 3);
                EXPECT_NE(r.err.find("obsforge: "), std::string::npos) << "a failure without a word";
            }
        }
        EXPECT_GE(succeeded, 1);
        // Whatever stands in the folder is whole: as one run alone wrote it.
        const auto files = FolderFiles(m_folder, m_input.filename().string());
        EXPECT_TRUE(files.count(m_obs.filename().string()));
        for (const auto& [name, path] : files) {
            ASSERT_TRUE(single.count(name)) << "unexpected file " << name;
            EXPECT_EQ(WithoutCreationTime(path), single[name]) << name;
        }
        for (const auto& [name, path] : files) fs::remove(path);
    }
}

// Runs killed before their renames leave hidden temporary files (whole
// observation files) beside their outputs, named with the machine and the
// process: the next run into the folder removes those of this machine's
// processes no longer running, and only those. Another machine's (a shared
// folder) and an earlier version's (no machine in the name) stay.
TEST_F(ObsforgeOutput, TheTemporaryFilesOfKilledRunsOnThisMachineAreRemovedByTheNextRun) {
    const std::string host = asidetag::ThisHost(), pid = std::to_string(vtest::EndedProcessId());
    const std::string dead = host + "-" + pid;
    const std::vector<std::string> left = {".oemv_200911218.09O.~" + dead + "-a1B2c3",
                                           ".oemv_200911218.09N.~" + dead + "-Zz9Yy8",
                                           ".other-site.21O.~" + dead + "-000000"};
    const std::vector<std::string> kept = {
        ".oemv_200911218.09O.~" + host + "-1-a1B2c3",                   // a running process's
        ".oemv_200911218.09O.~" + asidetag::ThisProcess() + "-q1w2e3",  // the test's own, running
        ".oemv_200911218.09O.~other-" + dead + "-a1B2c3",               // another machine's
        ".oemv_200911218.09O.~" + pid + "-a1B2c3",                      // an earlier version's
        ".oemv_200911218.09O.a1B2c3",                                   // no process id: not known whose
        ".notes.~" + dead + "-abc",                                     // not our pattern
        "oemv_200911218.09O.~" + dead + "-a1B2c3",                      // not hidden
    };
    for (const auto& names : {left, kept})
        for (const std::string& name : names) std::ofstream(m_folder / name) << "observations\n";
    const RunResult r = RunObsforge(RawArgs(m_input, 0), m_dir.Path() / "log");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& name : left) EXPECT_FALSE(fs::exists(m_folder / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(m_folder / name)) << name;
    // The run's own temporary files are gone too: each output stands under
    // its name, nothing else hidden is new.
    for (const auto& [name, path] : FolderFiles(m_folder, m_input.filename().string()))
        if (name[0] == '.') {
            EXPECT_NE(std::find(kept.begin(), kept.end(), name), kept.end()) << name;
        }
}

// An input of any name the folder takes is converted, its outputs under
// their full names: the hidden temporary names, machine and process
// included, are shortened to fit, and the next run still recognises and
// removes a shortened one a killed run on this machine left, and keeps
// another machine's.
TEST_F(ObsforgeOutput, InputsOfAnyNameTheFolderTakesAreConverted) {
    const long longest = pathconf(m_folder.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 40);
    const size_t limit = size_t(longest);
    std::string chinese;
    while (chinese.size() + 3 + 4 <= limit) chinese += "测";
    const std::string dead = asidetag::ThisHost() + "-" + std::to_string(vtest::EndedProcessId());
    for (const std::string& base : {std::string(limit - 21, 'a'), std::string(limit - 13, 'b'),
                                    std::string(limit - 5, 'c'), chinese}) {
        SCOPED_TRACE(base.size() + 4);
        const fs::path input = m_folder / (base + ".gps");
        fs::copy_file(m_input, input);
        // What a killed run left for this input's observation file.
        const auto leftBy = [&](const std::string& tag) {
            const std::string suffix = ".~" + tag + "-a1B2c3";
            size_t kept = std::min(base.size(), limit - 1 - suffix.size());
            while (kept < base.size() && (static_cast<unsigned char>(base[kept]) & 0xC0) == 0x80) --kept;
            return "." + base.substr(0, kept) + suffix;
        };
        const std::string left = leftBy(dead), elsewhere = leftBy("other-" + dead);
        std::ofstream(m_folder / left) << "observations\n";
        std::ofstream(m_folder / elsewhere) << "observations\n";
        const RunResult r = RunObsforge(RawArgs(input, 0), m_dir.Path() / "log");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadRinexObs((m_folder / (base + ".09O")).string()).epochs.size(), 46u);
        EXPECT_TRUE(fs::exists(m_folder / (base + ".09P")));
        EXPECT_FALSE(fs::exists(m_folder / left)) << left;
        EXPECT_TRUE(fs::exists(m_folder / elsewhere)) << elsewhere;
        fs::remove(m_folder / elsewhere);
        for (const auto& [name, path] : FolderFiles(m_folder, m_input.filename().string())) {
            EXPECT_NE(name[0], '.') << name;
            fs::remove(path);
        }
    }
}

TEST_F(ObsforgeOutput, AbsurdPositionsAndHeightsAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"--apppos0", "nan"}, {"--apppos1", "inf"}, {"--apppos2", "1e308"},
        {"--apppos0", "-2e7"}, {"--antdel0", "nan"}, {"--antdel0", "1e6"},
    };
    for (const auto& [option, value] : cases) {
        std::vector<std::string> args = RawArgs(m_input, 1);
        args.insert(args.end(), {option, value});
        const RunResult r = RunObsforge(args, m_dir.Path() / "log");
        EXPECT_EQ(r.exitCode, 1) << option << " " << value;
        EXPECT_NE(r.err.find(option), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(m_obs));
    // A real position and height pass and reach the header.
    std::vector<std::string> args = RawArgs(m_input, 1);
    args.insert(args.end(), {"--apppos0", "-2430697.699", "--apppos1", "-4702365.298", "--apppos2", "3546568.647"});
    const RunResult r = RunObsforge(args, m_dir.Path() / "log");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string position;
    for (const std::string& line : ReadRinexObs(m_obs.string()).header)
        if (line.find("APPROX POSITION XYZ") != std::string::npos) position = line;
    EXPECT_EQ(position.substr(0, 42), " -2430697.6990 -4702365.2980  3546568.6470");
}

// An RTCM 3 stream is dated by its ephemerides: GMSD7's GPS ephemerides
// (10-bit weeks 685 and 686) date it in 2012 without --DATE, and obsforge
// names the day from which on it took 10-bit weeks: the first of the 1024
// weeks up to today. The NTRIP caster's frames hold a BDS and a Galileo
// ephemeris whose whole week dates them in 2024, and obsforge says so.
// (It said of every stream that no Galileo or BDS ephemeris gave the whole
// week.) A stream without ephemerides is not dated and nothing is written:
// the u-blox receiver's log (MSM7) and the drone's log as recorded (MSM5)
// without its ephemerides hold no MSM4 message, and obsforge says that
// only MSM4 converts, whatever the date, not to give --DATE (which it
// asked for, though a date could not help).
TEST(ObsforgeRtcm, WithoutDateTheStreamsEphemeridesDateItAndTheSpanIsSaid) {
    const fs::path src = vtest::TestDataFile("rtcm3/GMSD7_20121014.rtcm3");
    const fs::path caster = vtest::TestDataFile("rtcm3/pyrtcm_NTRIP-USCL00CHL0.log");
    const fs::path undated = vtest::TestDataFile("rtcm3/gpsd_ublox-zed-f9t-rtcm3.log");
    VTEST_REQUIRE_DATA(src);
    VTEST_REQUIRE_DATA(caster);
    VTEST_REQUIRE_DATA(undated);
    TempDir dir;
    const fs::path input = dir.Path() / src.filename();
    fs::copy_file(src, input);
    const std::vector<std::string> args = {"--filename", input.string(), "--VER", "5", "--A", "1",
                                           "--Interval", "0", "--SEPNAV", "1", "--FileTYPE", "1"};
    RunResult r = RunObsforge(args, dir.Path() / "log");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("no MSM4 observations: navigation files only"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir.Path() / "GMSD7_20121014.12N"));
    const obsmill::CalendarTime first = obsmill::GpsTimeToCalendar(rtcmstream::CurrentGpsWeek() - 1023, 0.0);
    char since[64];
    std::snprintf(since, sizeof since, "within the 1024 weeks since %04d-%02d-%02d", first.year, first.month,
                  first.day);
    EXPECT_NE(r.err.find(since), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("as no Galileo or BDS ephemeris gave the whole week"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--DATE"), std::string::npos) << r.err;

    const fs::path frames = dir.Path() / "caster.rtcm3";
    fs::copy_file(caster, frames);
    std::vector<std::string> whole = args;
    whole[1] = frames.string();
    r = RunObsforge(whole, dir.Path() / "log");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir.Path() / "caster.24C"));
    EXPECT_TRUE(fs::exists(dir.Path() / "caster.24L"));
    EXPECT_NE(r.err.find("dated by the ephemerides in the stream; a Galileo or BDS ephemeris gave the whole week"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("within the 1024 weeks"), std::string::npos) << r.err;

    std::vector<std::string> dated = args;
    dated.insert(dated.end(), {"--DATE", "2012/10/14"});
    r = RunObsforge(dated, dir.Path() / "log");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("within the 1024 weeks"), std::string::npos) << r.err;

    const fs::path log = dir.Path() / undated.filename();
    fs::copy_file(undated, log);
    // The drone's MSM5 log without its ephemerides.
    const fs::path drone = vtest::TestDataFile("geotag/dji_p4rtk_100_0004/100_0004_PPKRAW.bin");
    VTEST_REQUIRE_DATA(drone);
    std::vector<uint8_t> msm5;
    for (const std::vector<uint8_t>& f : rtcmtest::SplitFrames(rtcmtest::ReadFrameFile(drone), rtcmstream::Crc24q)) {
        const auto number = rtcmtest::GetBits(f, 24, 12);
        if (number != 1019 && number != 1020 && number != 1045 && number != 1046 && number != 1042)
            msm5.insert(msm5.end(), f.begin(), f.end());
    }
    const fs::path msm5Log = dir.Path() / "drone_without_ephemerides.rtcm3";
    WriteBytes(msm5Log.string(), msm5);
    for (const auto& [input, epochs] : {std::pair{log, 26}, std::pair{msm5Log, 2341}}) {
        SCOPED_TRACE(input.string());
        r = RunObsforge({"--filename", input.string(), "--VER", "5", "--A", "1", "--Interval", "0", "--SEPNAV", "1",
                         "--FileTYPE", "1"},
                        dir.Path() / "log");
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_NE(r.err.find("holds " + std::to_string(epochs) +
                             " MSM epochs, none of them with MSM4 observations: only MSM4 (1074, 1084, 1094, 1124) "
                             "is converted, not MSM5, MSM7 or the others, whatever the date; nothing written"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("--DATE"), std::string::npos) << r.err;
        std::printf("[ figures  ] %s", r.err.c_str());
    }
}

}  // namespace
