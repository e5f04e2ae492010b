// A fresh pair of library folders (installed defaults, user's changes) and a
// settings file per test, with every message box recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "document/LibraryFiles.h"
#include "platform/ui/MessageBoxHandler.h"

// An ANTEX text with the L2 (G02) block of the named antenna taken out;
// the text unchanged when there is no such block.
inline std::string AntexWithoutL2(std::string text, const std::string& antenna) {
    const size_t at = text.find(antenna);
    if (at == std::string::npos) return text;
    const size_t block = text.find("   G02", text.find("START OF FREQUENCY", at));
    if (block == std::string::npos || text.find("END OF ANTENNA", at) < block) return text;
    const size_t from = text.rfind('\n', block) + 1;
    const size_t to = text.find('\n', text.find("END OF FREQUENCY", from)) + 1;
    return text.erase(from, to - from);
}

// Things under a library file's name that are no file to read: a FIFO (its
// open would wait for a writer for ever), a link to the endless /dev/zero
// and a folder; each with a part of the reason the user is told.
struct UnreadableLibraryFile {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    const char* reason;
};

inline std::vector<UnreadableLibraryFile> UnreadableLibraryFiles() {
    namespace fs = std::filesystem;
    return {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "不是普通文件"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "不是普通文件"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "是文件夹"},
    };
}

class LibraryFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vestrel-library-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_folders.defaults = m_root / "share";
        m_folders.user = m_root / "user";
        std::filesystem::create_directories(m_folders.defaults);
        ::setenv("VESTREL_CONFIG_DIR", (m_root / "config").c_str(), 1);
        m_previous = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            m_messages.push_back(r.text);
            return platform::kMessageBoxCancel;
        });
    }
    void TearDown() override {
        platform::SetMessageBoxHandler(m_previous);
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    static void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The one message since the last clearing names the file and the reason.
    void ExpectOneMessageNaming(const std::filesystem::path& file, const char* reason) const {
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_NE(m_messages[0].find(file.string()), std::string::npos) << m_messages[0];
        EXPECT_NE(m_messages[0].find(reason), std::string::npos) << m_messages[0];
    }
    // Each of the files put in place of the library's installed file leaves
    // the library empty with one message naming the file and the reason.
    template <class Library>
    void ExpectEachUnreadableFileNamed(const char* fileName, const std::vector<UnreadableLibraryFile>& files) {
        for (const UnreadableLibraryFile& file : files) {
            SCOPED_TRACE(std::string(fileName) + ": " + file.what);
            const std::filesystem::path path = DefaultFile(fileName);
            file.make(path);
            m_messages.clear();
            Library library(m_folders);
            EXPECT_EQ(library.GetCount(), 0);
            ExpectOneMessageNaming(path, file.reason);
            std::filesystem::remove(path);
        }
    }
    // The user's copy of a library file (where saves go).
    std::filesystem::path UserFile(const char* name) const { return m_folders.user / name; }
    std::filesystem::path DefaultFile(const char* name) const { return m_folders.defaults / name; }

    std::filesystem::path m_root;
    LibraryFolders m_folders;
    std::vector<std::string> m_messages;
    platform::MessageBoxHandler m_previous;
};
