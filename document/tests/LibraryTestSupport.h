// A fresh pair of library folders (installed defaults, user's changes) and a
// settings file per test, with every message box recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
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
    // The user's copy of a library file (where saves go).
    std::filesystem::path UserFile(const char* name) const { return m_folders.user / name; }
    std::filesystem::path DefaultFile(const char* name) const { return m_folders.defaults / name; }

    std::filesystem::path m_root;
    LibraryFolders m_folders;
    std::vector<std::string> m_messages;
    platform::MessageBoxHandler m_previous;
};
