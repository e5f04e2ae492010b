// A folder of its own for the running test, for tests only. Tests run side by
// side (ctest -j) and one after another in one process (shuffled); a fixed
// name under the temporary folder would let one test read what another is
// writing, or find what an earlier one left.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace vtest {

namespace detail {

// Removes the folders made during a test when that test ends (and whatever
// is left when the program ends).
class ScratchRemover : public ::testing::EmptyTestEventListener {
public:
    static ScratchRemover& Instance() {
        static ScratchRemover* remover = [] {
            auto* r = new ScratchRemover;   // the listener list owns it
            ::testing::UnitTest::GetInstance()->listeners().Append(r);
            return r;
        }();
        return *remover;
    }
    void Add(const std::string& tag, const std::filesystem::path& folder) { m_folders.emplace_back(tag, folder); }
    std::filesystem::path Find(const std::string& tag) const {
        for (const auto& [t, f] : m_folders)
            if (t == tag) return f;
        return {};
    }
    void OnTestEnd(const ::testing::TestInfo&) override { RemoveAll(); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { RemoveAll(); }

private:
    void RemoveAll() {
        std::error_code ec;
        for (const auto& [tag, f] : m_folders) std::filesystem::remove_all(f, ec);
        m_folders.clear();
    }
    std::vector<std::pair<std::string, std::filesystem::path>> m_folders;
};

}  // namespace detail

// A folder under the temporary folder whose name starts with `tag` and that
// no other test or run can have; removed when the current test ends. Within
// one test the same tag gives the same folder, so files a test writes with
// several calls lie side by side.
inline std::filesystem::path TestScratchFolder(const std::string& tag) {
    if (std::filesystem::path known = detail::ScratchRemover::Instance().Find(tag); !known.empty() &&
        std::filesystem::is_directory(known))
        return known;
    std::string name = tag;   // a parameterised test's name holds '/'
    for (char& c : name)
        if (c == '/') c = '_';
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot make a folder like " << pattern;
        return {};
    }
    detail::ScratchRemover::Instance().Add(tag, pattern);
    return pattern;
}

}  // namespace vtest
