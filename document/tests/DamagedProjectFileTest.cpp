// Files under a project's name that cannot be a project, opened through the
// document's open command: refused as damaged with the file named, never
// taken for an old project to upgrade, and judged by their first bytes
// before the whole is read. A save whose temporary name a killed run of
// the same process id left behind takes another name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "platform/AsideFile.h"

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

// A run killed during a save leaves "<project>.~<pid>-<n>"; a later run
// that gets the same process id (they repeat in containers) counts its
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
        const std::string prefix = "probe.~" + std::to_string(::getpid()) + "-";
        for (const auto& entry : fs::directory_iterator(m_root)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0) next = static_cast<unsigned>(std::stoul(name.substr(prefix.size()))) + 1;
        }
        ASSERT_GT(next, 0u) << "no temporary file of the probe";
    }
    const std::string left = path.string() + ".~" + std::to_string(::getpid()) + "-";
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

}  // namespace
