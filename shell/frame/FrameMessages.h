// Messages that workers and file readers send to the main frame through
// its MessageTarget, with their numbers kept.
#pragma once

#include "platform/MessageTarget.h"

#include <string>

namespace frame_msg {

inline constexpr uint32_t kOutput = platform::kWmUser + 110;
inline constexpr uintptr_t kOutputLine = 85;           // lParam: an OutputLine*
inline constexpr uintptr_t kCloseProgressDialog = 86;  // lParam: 0

// The record of an output line; the sender keeps it alive until Send returns.
struct OutputLine {
    int kind = 0;  // 0 information, 1 warning, 2 error
    std::string text;
};

}  // namespace frame_msg
