// GUI tests run with a real wxWidgets application on the X server that
// scripts/with-own-display.sh starts for each test program under ctest. Linking WxTestEnvironment.cpp starts the application once per
// test program.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

class wxWindow;

namespace wxtest {

// Lets the event loop handle what is pending (paints, posted calls, timers).
void PumpEvents(int rounds = 10);

// Runs `action` from the event loop once a modal loop entered next is running.
void WhenModal(std::function<void()> action);

// Sends a button click to the window's button with this id, as the user's click would.
void ClickButton(wxWindow* window, int id);

// Sends an Escape key press to the window.
void PressEscape(wxWindow* window);

// A new empty folder under /tmp whose name starts with `tag`; the caller removes it.
std::filesystem::path MakeScratchFolder(const std::string& tag);

}  // namespace wxtest
