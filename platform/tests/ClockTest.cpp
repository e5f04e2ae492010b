#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

TEST(Clock, TickCountFollowsTheSteadyClock) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const uint64_t first = platform::TickCountMs();
    std::this_thread::sleep_for(milliseconds(30));
    const uint64_t second = platform::TickCountMs();
    const auto spanMs = duration_cast<milliseconds>(steady_clock::now() - start).count();
    EXPECT_GE(second - first, 30u);
    EXPECT_LE(second - first, static_cast<uint64_t>(spanMs) + 1);
}

TEST(Clock, TraceWritesOnlyWhenEnabled) {
    struct Case { const char* env; bool written; };
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const Case& c : cases) {
        if (c.env)
            setenv("VESTREL_TRACE", c.env, 1);
        else
            unsetenv("VESTREL_TRACE");
        testing::internal::CaptureStderr();
        platform::Trace("Convert: %s %d", "解算失败", 30);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(platform::TraceEnabled(), c.written) << (c.env ? c.env : "unset");
        if (!c.written) {
            EXPECT_EQ(err, "") << (c.env ? c.env : "unset");
            continue;
        }
        EXPECT_EQ(err.rfind("[vestrel ", 0), 0u) << err;
        EXPECT_NE(err.find("] Convert: 解算失败 30\n"), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "exactly one line";
    }
    unsetenv("VESTREL_TRACE");
}

}  // namespace
