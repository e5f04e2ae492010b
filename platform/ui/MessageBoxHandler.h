// The installable answer to "show this message": the GUI installs a dialog,
// tests install a recorder, and without one the message is logged and the
// default button answers.
#pragma once

#include <functional>
#include <string>

namespace platform {

struct MessageBoxRequest {
    std::string text;          // already broken into lines where asked
    int kind = 0;              // 1, 2 or other: selects the text colour
    bool askOkCancel = false;  // true: OK and Cancel; false: one confirming button
};

// Result codes as the program's callers test them.
inline constexpr int kMessageBoxOk = 1;
inline constexpr int kMessageBoxCancel = 2;

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Installs a handler and returns the previous one (empty for the default).
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows the request through the installed handler. The headless default
// writes the text to stderr and answers the button that has the focus:
// OK when asking, the single button otherwise.
int ShowMessageBoxRequest(const MessageBoxRequest& request);

}  // namespace platform
