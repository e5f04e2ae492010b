// Files under a project's name that cannot be a project, opened through the
// document's open command: refused as damaged with the file named, never
// taken for an old project to upgrade, and judged by their first bytes
// before the whole is read. A save whose temporary name a killed run of
// the same process id left behind takes another name; the copies killed
// saves left go when the project opens.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "asidetag/AsideTag.h"
#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "platform/AsideFile.h"
#include "platform/testing/EndedProcess.h"

namespace {

namespace fs = std::filesystem;
using doctest::ScenarioTest;

constexpr const char* kDamagedText = "不是Vestrel项目文件，或文件已损坏";
constexpr const char* kUpgradeText = "是旧项目文件";

// Bytes this process has read through read() and its kin so far.
std::uint64_t BytesReadByThisProcess() {
    std::ifstream io("/proc/self/io");
    std::string label;
    std::uint64_t value = 0;
    while (io >> label >> value)
        if (label == "rchar:") return value;
    ADD_FAILURE() << "/proc/self/io gives no rchar";
    return 0;
}

TEST_F(ScenarioTest, FilesThatCannotBeAProjectAreRefusedAsDamagedBeforeTheyAreReadWhole) {
    std::mt19937 random(11);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    struct Case {
        const char* name;
        std::string bytes;
        std::uintmax_t size;  // made sparse up to this size
    };
    const Case cases[] = {
        {"empty.vtj", "", 0},
        {"zeros-4k.vtj", "", 4096},
        {"noise-4k.vtj", noise, 4096},
        {"zeros-1g.vtj", "", std::uintmax_t{1} << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_project / c.name;
        WriteFile(path, c.bytes);
        fs::resize_file(path, c.size);
        CVestrelDoc doc;
        m_messages.clear();
        const std::uint64_t readBefore = BytesReadByThisProcess();
        EXPECT_FALSE(doc.OnOpenDocument(path.string()));
        EXPECT_LT(BytesReadByThisProcess() - readBefore, std::uint64_t{1} << 20) << "the file was read whole";
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_NE(m_messages[0].find(kDamagedText), std::string::npos) << m_messages[0];
        EXPECT_NE(m_messages[0].find(path.string()), std::string::npos) << m_messages[0];
        EXPECT_EQ(m_messages[0].find(kUpgradeText), std::string::npos) << m_messages[0];
        EXPECT_EQ(doc.GetObsFileCount(), 0);
        fs::remove(path);
    }
}

// A run killed during a save leaves "<project>.~<host>-<pid>-<n>"; a later
// run that gets the same process id (they repeat in containers) counts its
// temporary names from 0 again and meets the leftovers.
TEST_F(ScenarioTest, ASaveWhoseTemporaryNamesALeftoverHoldsTakesAFreeOne) {
    const fs::path path = m_project / "p.vtj";
    CVestrelDoc doc;
    NewProject(doc, path);
    // The name the next temporary file of this process takes, seen while
    // one is open.
    unsigned next = 0;
    {
        platform::AsideFile probe(m_root / "probe");
        ASSERT_TRUE(probe.IsOpen());
        const std::string prefix = "probe.~" + asidetag::ThisProcess() + "-";
        for (const auto& entry : fs::directory_iterator(m_root)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0) next = static_cast<unsigned>(std::stoul(name.substr(prefix.size()))) + 1;
        }
        ASSERT_GT(next, 0u) << "no temporary file of the probe";
    }
    const std::string left = path.string() + ".~" + asidetag::ThisProcess() + "-";
    for (unsigned n = next; n < next + 3; ++n) WriteFile(left + std::to_string(n), "a copy a killed save left");

    m_messages.clear();
    ASSERT_TRUE(doc.OnSaveDocument(path.string())) << (m_messages.empty() ? "" : m_messages.back());
    EXPECT_TRUE(m_messages.empty());
    for (unsigned n = next; n < next + 3; ++n)
        EXPECT_EQ(ReadFile(left + std::to_string(n)), "a copy a killed save left") << n;
    CVestrelDoc reopened;
    EXPECT_TRUE(reopened.OpenProjectFile(path.string()));
    EXPECT_NE(reopened.GetConfig(), nullptr);
}

// A run killed while it saved left its whole copy of the project beside it,
// "<project>.~<host>-<pid>-<n>": opening the project removes the copies of
// this machine's ended processes, of this project and of any other in its
// folder, its name shortened to fit or not, and keeps those a running
// process may still be writing (this one's, the init process's), those of
// another machine (a project on a shared folder may be being saved there),
// those an earlier version left (no machine in the name: nothing tells
// whose) and every other file.
TEST_F(ScenarioTest, OpeningAProjectRemovesTheCopiesThatKilledSavesOfThisMachineLeft) {
    const fs::path path = m_project / "route.vtj";
    {
        CVestrelDoc doc;
        NewProject(doc, path);
        ASSERT_TRUE(doc.OnSaveDocument(path.string()));
        doc.OnCloseDocument();
    }
    const std::string project = ReadFile(path);
    const pid_t ended = vtest::EndedProcessId();
    ASSERT_GT(ended, 0);
    const std::string host = asidetag::ThisHost(), pid = std::to_string(ended);
    const std::string dead = host + "-" + pid, other = "other-" + host + "-" + pid;
    // A project whose name fills the folder's name limit: its copies' names
    // are cut to fit.
    const long longest = ::pathconf(m_project.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 100);
    const std::string longName = std::string(static_cast<size_t>(longest) - 4, 'r') + ".vtj";
    const auto cut = [&](const std::string& tag) {
        const std::string suffix = ".~" + tag + "-0";
        return longName.substr(0, static_cast<size_t>(longest) - suffix.size()) + suffix;
    };
    struct Case {
        std::string name;
        bool removed;
        const char* what;
    };
    const Case cases[] = {
        {"route.vtj.~" + dead + "-0", true, "this machine, ended"},
        {"route.vtj.~" + dead + "-7", true, "this machine, ended, a later copy"},
        {"other.vtj.~" + dead + "-2", true, "another project of the folder"},
        {cut(dead), true, "a long project name, cut"},
        {"route.vtj.~" + asidetag::ThisProcess() + "-0", false, "this process"},
        {"route.vtj.~" + host + "-1-3", false, "this machine, running"},
        {"route.vtj.~" + other + "-0", false, "another machine"},
        {cut(other), false, "another machine, a long project name"},
        {"route.vtj.~" + pid + "-0", false, "an earlier version's"},
        {"route.vtj.~" + dead, false, "no counter"},
        {"route.vtj.bak", false, "the user's copy"},
    };
    for (const Case& c : cases) WriteFile(m_project / c.name, project);

    CVestrelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.string()));
    for (const Case& c : cases) {
        if (c.removed)
            EXPECT_FALSE(fs::exists(m_project / c.name)) << c.what << ": " << c.name;
        else
            EXPECT_EQ(ReadFile(m_project / c.name), project) << c.what << ": " << c.name;
    }
    EXPECT_EQ(ReadFile(path), project);
    doc.OnCloseDocument();

    // A file that is no project leaves the folder as it is.
    WriteFile(m_project / cases[0].name, project);
    WriteFile(m_project / "notes.vtj", "not a project");
    CVestrelDoc refused;
    EXPECT_FALSE(refused.OnOpenDocument((m_project / "notes.vtj").string()));
    EXPECT_TRUE(fs::exists(m_project / cases[0].name));
}

}  // namespace
