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
// whole copy behind; the next aside file made in that folder removes it.
// Names of other patterns, and the aside files of running processes (this
// one's, the init process's), stay.
TEST(AsideFile, AsideFilesOfEndedProcessesAreRemovedByTheNextWriteIntoTheirFolder) {
    const fs::path folder = vtest::TestScratchFolder("aside");
    const pid_t ended = vtest::EndedProcessId();
    ASSERT_GT(ended, 0);
    const std::string dead = std::to_string(ended), own = std::to_string(::getpid());
    const std::vector<std::string> removed = {"pair.vtj.~" + dead + "-0", "report.html.~" + dead + "-17"};
    const std::vector<std::string> kept = {
        "pair.vtj.~" + own + "-3",       // this process may be writing it
        "pair.vtj.~1-0",                 // a running process's
        "pair.vtj",                      // the project itself
        "notes.~" + dead,                // no counter
        "notes.~" + dead + "-x1",        // not a counter
        ".~" + dead + "-1",              // no target name
        "pair.vtj.~" + dead + "-0.bak",  // the user's own copy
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
// carry the aside suffix is shortened in the aside name, by whole UTF-8
// characters, never in the target's. A shortened aside name left by a
// killed run is still recognised and removed by the next write.
TEST(AsideFile, ATargetOfAnyNameTheFolderTakesIsWrittenAndItsLeftoversRemoved) {
    const fs::path folder = vtest::TestScratchFolder("aside");
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 20);
    const size_t limit = static_cast<size_t>(longest);
    std::string chinese;
    while (chinese.size() + 3 + 4 <= limit) chinese += "测";
    const std::vector<std::string> names = {std::string(limit - 12, 'a') + ".csv", std::string(limit - 4, 'b') + ".vtj",
                                            chinese + ".htm"};
    const std::string dead = std::to_string(vtest::EndedProcessId());
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const fs::path target = folder / name;
        WriteOld(target);
        const fs::path aside = platform::AsideName(target);
        EXPECT_LE(aside.filename().string().size(), limit);
        EXPECT_EQ(aside.parent_path(), folder);
        // Whole characters: the name reads as UTF-8.
        const std::string asideName = aside.filename().string();
        const std::string stem = asideName.substr(0, asideName.rfind(".~"));
        EXPECT_EQ(name.rfind(stem, 0), 0u);
        EXPECT_TRUE(stem.size() == name.size() || (static_cast<unsigned char>(name[stem.size()]) & 0xC0) != 0x80);

        // What a killed run with that name left, under an ended process's id.
        const std::string suffix = ".~" + dead + "-0";
        size_t cut = std::min(name.size(), limit - suffix.size());
        while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        const std::string left = name.substr(0, cut) + suffix;
        WriteOld(folder / left);
        platform::AsideFile file(target);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_FALSE(fs::exists(folder / left)) << left;
        file.Stream() << "new report";
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(ReadAll(target), "new report");
    }
    EXPECT_EQ(EntriesIn(folder), names.size());
}
