// Files of the user's folders that are no regular files of a sensible size:
// a FIFO (its open would wait for a writer for ever), a link to /dev/zero
// (endless) and a sparse file of 2 GB. The project archive and the settings
// store refuse each at once with the reason; the settings start empty and
// leave the file as it is. The open of data files refuses all but a
// regular file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Archive.h"
#include "platform/RegularFile.h"
#include "platform/Settings.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/WatchedFifo.h"

namespace {

namespace fs = std::filesystem;

struct SpecialFile {
    const char* name;
    const char* tag;  // for file names
    std::function<void(const fs::path&)> make;
};

const std::vector<SpecialFile>& SpecialFiles() {
    static const std::vector<SpecialFile> files = {
        {"a FIFO", "fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link to /dev/zero", "zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"a folder", "folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a sparse file of 2 GB", "huge",
         [](const fs::path& p) {
             std::ofstream(p, std::ios::binary) << "[Software\\Keldgnss VX]\n";
             fs::resize_file(p, std::uintmax_t{2} << 30);
         }},
    };
    return files;
}

TEST(SpecialFiles, AreRefusedUnreadWithTheReason) {
    const fs::path folder = vtest::TestScratchFolder("special");
    for (const SpecialFile& kind : SpecialFiles()) {
        SCOPED_TRACE(kind.name);
        const fs::path path = folder / (std::string(kind.tag) + ".vtj");
        kind.make(path);
        std::vector<std::uint8_t> bytes;
        std::string why;
        EXPECT_EQ(platform::ReadRegularFile(path, std::uint64_t{1} << 30, bytes, why),
                  platform::FileReadStatus::Refused);
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(bytes.empty());
        // Its start alone is refused the same way.
        std::string whyStart;
        EXPECT_EQ(platform::ReadRegularFileStart(path, std::uint64_t{1} << 30, 16, bytes, whyStart),
                  platform::FileReadStatus::Refused);
        EXPECT_EQ(whyStart, why);
        EXPECT_TRUE(bytes.empty());
        try {
            platform::Archive::LoadFile(path);
            ADD_FAILURE() << "loaded";
        } catch (const platform::ArchiveError& error) {
            EXPECT_EQ(error.GetCause(), platform::ArchiveError::Cause::FileError);
            EXPECT_NE(std::string(error.what()).find(why), std::string::npos) << error.what();
        }
    }
}

TEST(SpecialFiles, ARegularFileIsReadWholeAndAMissingOneIsNoError) {
    const fs::path folder = vtest::TestScratchFolder("special");
    const fs::path path = folder / "small.vtj";
    std::ofstream(path, std::ios::binary) << std::string("ab\0cd", 5);
    std::vector<std::uint8_t> bytes;
    std::string why;
    ASSERT_EQ(platform::ReadRegularFile(path, 5, bytes, why), platform::FileReadStatus::Read);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'a', 'b', 0, 'c', 'd'}));
    // One byte over the limit is too large.
    EXPECT_EQ(platform::ReadRegularFile(path, 4, bytes, why), platform::FileReadStatus::Refused);
    EXPECT_NE(why.find("5"), std::string::npos) << why;
    EXPECT_EQ(platform::ReadRegularFile(folder / "none", 4, bytes, why), platform::FileReadStatus::Missing);
    // The start: its first bytes, or all of a shorter file.
    ASSERT_EQ(platform::ReadRegularFileStart(path, 5, 2, bytes, why), platform::FileReadStatus::Read);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'a', 'b'}));
    ASSERT_EQ(platform::ReadRegularFileStart(path, 5, 64, bytes, why), platform::FileReadStatus::Read);
    EXPECT_EQ(bytes.size(), 5u);
    EXPECT_EQ(platform::ReadRegularFileStart(path, 4, 2, bytes, why), platform::FileReadStatus::Refused);
    EXPECT_EQ(platform::ReadRegularFileStart(folder / "none", 4, 2, bytes, why), platform::FileReadStatus::Missing);
}

// The open of data files: anything but a regular file is refused with the
// reason, and a FIFO is never opened (an open would wait for a writer).
TEST(SpecialFiles, OnlyARegularFileOpensForReading) {
    const fs::path folder = vtest::TestScratchFolder("special");
    vtest::WatchedFifo fifo(folder / "fifo.05n");
    fs::create_symlink("/dev/zero", folder / "zero.05n");
    fs::create_directory(folder / "folder.05n");
    std::ofstream(folder / "real.05n", std::ios::binary) << "line 1\nline 2\n";
    fs::create_symlink(folder / "real.05n", folder / "link.05n");
    const std::pair<const char*, const char*> cases[] = {
        {"fifo.05n", "不是普通文件"}, {"zero.05n", "不是普通文件"}, {"folder.05n", "是文件夹"},
        {"gone.05n", "文件不存在"},   {"real.05n", ""},            {"link.05n", ""},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        std::string why = "stale";
        std::FILE* file = platform::OpenRegularFile(folder / name, why);
        EXPECT_EQ(platform::RegularFileProblem(folder / name), why);
        if (*reason) {
            EXPECT_EQ(file, nullptr);
            EXPECT_NE(why.find(reason), std::string::npos) << why;
            continue;
        }
        ASSERT_NE(file, nullptr) << why;
        EXPECT_TRUE(why.empty()) << why;
        char text[32] = {};
        EXPECT_EQ(std::fread(text, 1, sizeof text, file), 14u);
        EXPECT_STREQ(text, "line 1\nline 2\n");
        std::fclose(file);
    }
    EXPECT_FALSE(fifo.WasOpened());
}

TEST(SpecialFiles, TheSettingsStartEmptyKeepChangesInMemoryAndLeaveTheFile) {
    const fs::path folder = vtest::TestScratchFolder("special");
    for (const SpecialFile& kind : SpecialFiles()) {
        SCOPED_TRACE(kind.name);
        const fs::path dir = folder / kind.tag;
        fs::create_directories(dir);
        const fs::path file = dir / "settings.ini";
        kind.make(file);
        const auto type = fs::symlink_status(file).type();
        const auto size = fs::is_regular_file(file) ? fs::file_size(file) : 0;

        platform::Settings settings(file);
        EXPECT_FALSE(settings.Refusal().empty());
        EXPECT_FALSE(settings.ReadString("Software\\Keldgnss VX", "PathOfProject").has_value());
        EXPECT_FALSE(settings.WriteString("Software\\Keldgnss VX", "PathOfProject", "/data/"));
        EXPECT_EQ(settings.ReadString("Software\\Keldgnss VX", "PathOfProject"), "/data/");
        EXPECT_EQ(fs::symlink_status(file).type(), type);
        if (size) {
            EXPECT_EQ(fs::file_size(file), size);
        }
    }
    // A usable file says nothing.
    EXPECT_TRUE(platform::Settings(folder / "new" / "settings.ini").Refusal().empty());
}

}  // namespace
