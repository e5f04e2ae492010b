// The four satellite-system switches of the output pane's caption: each
// shows or hides one system throughout the project (satellite page,
// quality curves). The switch lives in the project's display mask; the
// button only mirrors it.
#pragma once

#include <array>

class CVestrelConfig;

namespace syssel {

struct Switch {
    int hit;          // the caption button's hit code, also its window id
    int system;       // satellite system code (1 GPS, 2 BDS, 3 GLONASS, 4 Galileo)
    const char* tag;  // the letter on the button
};

const std::array<Switch, 4>& Switches();
// The system a caption hit switches; 0 for any other hit.
int SystemOfHit(int hit);
// Flips the system in the project's display mask (2 when it was shown,
// else 1); returns whether it is shown now.
bool Toggle(CVestrelConfig& config, int system);
// Whether the project shows the system; without a project every system shows.
bool IsShown(const CVestrelConfig* config, int system);

}  // namespace syssel
