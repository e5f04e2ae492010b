// Where the shared public GNSS test data lives, for tests only.
#pragma once

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace vtest {

// The folder given to CMake as VESTREL_TEST_DATA; the environment variable
// of the same name wins, so a test binary can be pointed elsewhere.
inline std::filesystem::path TestDataDir() {
    if (const char* env = std::getenv("VESTREL_TEST_DATA"); env && *env)
        return env;
    return VESTREL_TEST_DATA_DIR;
}

inline std::filesystem::path TestDataFile(const std::filesystem::path& relative) {
    return TestDataDir() / relative;
}

}  // namespace vtest

// Skips the current test when a shared data file is missing.
#define VTEST_REQUIRE_DATA(path)                                          \
    do {                                                                  \
        if (!std::filesystem::exists(path))                               \
            GTEST_SKIP() << "test data not found: " << (path).string(); \
    } while (0)
