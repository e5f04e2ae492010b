// A new project installs its coordinate system, time system and display
// forms and remembers its folder in the user's settings: a test that makes
// one puts all of it back (the settings go into the test's own folder).
#pragma once

#include <filesystem>
#include <string>

#include "core/CoordSys.h"

namespace viewtest {

class ProcessStateGuard {
public:
    explicit ProcessStateGuard(const std::filesystem::path& configFolder);
    ~ProcessStateGuard();
    ProcessStateGuard(const ProcessStateGuard&) = delete;
    ProcessStateGuard& operator=(const ProcessStateGuard&) = delete;

private:
    COORDSYS_PARAM m_system;
    int m_mode = 0, m_zone = 0, m_leapSeconds = 0;
    int m_carrierLeapSeconds = 0;
    int m_timeForm = 0, m_angleForm = 0;
    std::string m_config;
    bool m_hadConfig = false;
};

}  // namespace viewtest
