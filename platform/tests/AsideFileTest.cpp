// A file written aside replaces its target only when complete; every failure
// leaves the old target as it was and no aside file behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asidetag/AsideTag.h"
#include "platform/AsideFile.h"
#include "platform/testing/EndedProcess.h"
#include "platform/testing/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t EntriesIn(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}

void WriteOld(const fs::path& path) { std::ofstream(path, std::ios::binary) << "old report"; }

TEST(AsideFile, ACommittedFileReplacesItsTargetWhole) {
    const fs::path folder = vtest::TestScratchFolder("aside");
    const fs::path target = folder / "report.html";
    WriteOld(target);
    platform::AsideFile file(target);
    ASSERT_TRUE(file.IsOpen());
    file.Stream() << "new";
    EXPECT_EQ(ReadAll(target), "old report");  // nothing reaches the target before the commit
    file.Stream() << " report";
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadAll(target), "new report");
    EXPECT_EQ(EntriesIn(folder), 1u);
    EXPECT_FALSE(file.Commit());  // only the first commit acts
}

TEST(AsideFile, AnUnfinishedOrFailedFileLeavesTheOldTargetAndNoAsideFile) {
    const fs::path folder = vtest::TestScratchFolder("aside");
    const fs::path target = folder / "trajectory.csv";
    WriteOld(target);
    {
        platform::AsideFile file(target);
        file.Stream() << "half a line";
    }  // the writer gave up (an error or an exception): no commit
    EXPECT_EQ(ReadAll(target), "old report");
    EXPECT_EQ(EntriesIn(folder), 1u);

    platform::AsideFile broken(target);
    broken.Stream() << "text";
    broken.Stream().setstate(std::ios::badbit);  // as a failed write leaves it
    EXPECT_FALSE(broken.Commit());
    EXPECT_EQ(ReadAll(target), "old report");
    EXPECT_EQ(EntriesIn(folder), 1u);
}

TEST(AsideFile, ATargetThatCannotBeReplacedOrReachedIsAFailure) {
    const fs::path folder = vtest::TestScratchFolder("aside");
    const fs::path directory = folder / "taken";
    fs::create_directory(directory);
    fs::path inside = directory / "keep";
    WriteOld(inside);
    platform::AsideFile overDirectory(directory);
    overDirectory.Stream() << "text";
    EXPECT_FALSE(overDirectory.Commit());  // a file is never renamed over a folder
    EXPECT_EQ(ReadAll(inside), "old report");
    EXPECT_EQ(EntriesIn(folder), 1u);

    platform::AsideFile noFolder(folder / "missing" / "report.html");
    EXPECT_FALSE(noFolder.IsOpen());
    EXPECT_FALSE(noFolder.Commit());
}

}  // namespace

// A save killed between writing its aside file and the rename leaves a
// whole copy behind; the next aside file made in that folder removes it
// when this machine's process that left it has ended. Names of other
// patterns, the aside files of running processes (this one's, the init
// process's), of another machine's processes (a shared folder: their ids
// say nothing here) and of an earlier version (no machine in the name)
// stay.
TEST(AsideFile, AsideFilesOfThisMachinesEndedProcessesAreRemovedByTheNextWriteIntoTheirFolder) {
    const fs::path folder = vtest::TestScratchFolder("aside");
    const pid_t ended = vtest::EndedProcessId();
    ASSERT_GT(ended, 0);
    const std::string host = asidetag::ThisHost(), pid = std::to_string(ended);
    const std::string dead = host + "-" + pid, own = asidetag::ThisProcess();
    const std::vector<std::string> removed = {"pair.vtj.~" + dead + "-0", "report.html.~" + dead + "-17",
                                              "road-2.csv.~" + dead + "-4"};
    const std::vector<std::string> kept = {
        "pair.vtj.~" + own + "-3",                    // this process may be writing it
        "pair.vtj.~" + host + "-1-0",                 // a running process's
        "pair.vtj.~other-" + host + "-" + pid + "-0",  // another machine's
        "pair.vtj.~" + pid + "-0",                    // an earlier version's: whose is not known
        "pair.vtj",                                   // the project itself
        "notes.~" + dead,                             // no counter
        "notes.~" + dead + "-x1",                     // not a counter
        ".~" + dead + "-1",                           // no target name
        "pair.vtj.~" + dead + "-0.bak",               // the user's own copy
    };
    for (const auto& names : {removed, kept})
        for (const std::string& name : names) WriteOld(folder / name);
    // A link of the aside pattern is not a file the writer made.
    fs::create_directory(folder / "elsewhere");
    WriteOld(folder / "elsewhere" / "kept");
    fs::create_symlink(folder / "elsewhere" / "kept", folder / ("link.~" + dead + "-2"));

    platform::AsideFile file(folder / "other.csv");
    ASSERT_TRUE(file.IsOpen());
    for (const std::string& name : removed) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::is_symlink(folder / ("link.~" + dead + "-2")));
    EXPECT_EQ(ReadAll(folder / "elsewhere" / "kept"), "old report");
    ASSERT_TRUE(file.Commit());
}

// Any name the folder takes can be written aside: a target name too long to
// carry the aside suffix, machine and process included, is shortened in the
// aside name, by whole UTF-8 characters, never in the target's. A shortened
// aside name left by a killed run of this machine is still recognised and
// removed by the next write; one of another machine stays.
TEST(AsideFile, ATargetOfAnyNameTheFolderTakesIsWrittenAndItsLeftoversRemoved) {
    const fs::path folder = vtest::TestScratchFolder("aside");
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 20);
    const size_t limit = static_cast<size_t>(longest);
    std::string chinese;
    while (chinese.size() + 3 + 4 <= limit) chinese += "测";
    const std::vector<std::string> names = {std::string(limit - 12, 'a') + ".csv", std::string(limit - 4, 'b') + ".vtj",
                                            chinese + ".htm"};
    const std::string pid = std::to_string(vtest::EndedProcessId());
    // What a killed run with that name left: its name cut as the writer cuts it.
    const auto leftBy = [&](const std::string& name, const std::string& tag) {
        const std::string suffix = ".~" + tag + "-0";
        size_t cut = std::min(name.size(), limit - suffix.size());
        while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        return name.substr(0, cut) + suffix;
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const fs::path target = folder / name;
        WriteOld(target);
        const fs::path aside = platform::AsideName(target);
        const std::string asideName = aside.filename().string();
        EXPECT_LE(asideName.size(), limit);
        EXPECT_EQ(aside.parent_path(), folder);
        EXPECT_NE(asideName.find(".~" + asidetag::ThisProcess() + "-"), std::string::npos) << asideName;
        // Whole characters: the name reads as UTF-8.
        const std::string stem = asideName.substr(0, asideName.rfind(".~"));
        EXPECT_EQ(name.rfind(stem, 0), 0u);
        EXPECT_TRUE(stem.size() == name.size() || (static_cast<unsigned char>(name[stem.size()]) & 0xC0) != 0x80);

        const std::string left = leftBy(name, asidetag::ThisHost() + "-" + pid);
        const std::string elsewhere = leftBy(name, "other-" + asidetag::ThisHost() + "-" + pid);
        WriteOld(folder / left);
        WriteOld(folder / elsewhere);
        platform::AsideFile file(target);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_FALSE(fs::exists(folder / left)) << left;
        EXPECT_TRUE(fs::exists(folder / elsewhere)) << elsewhere;
        file.Stream() << "new report";
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(ReadAll(target), "new report");
        fs::remove(folder / elsewhere);
    }
    EXPECT_EQ(EntriesIn(folder), names.size());
}
