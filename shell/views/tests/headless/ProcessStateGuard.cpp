/*
 * Takes a copy of process-wide settings on construction and writes them back on destruction, with
 * VESTREL_CONFIG_DIR pointing to the given folder in between.
 */
#include "shell/views/tests/headless/ProcessStateGuard.h"

#include <cstdlib>

#include "core/DisplayForms.h"
#include "core/GnssTime.h"
#include "core/Satellites.h"

namespace viewtest {

ProcessStateGuard::ProcessStateGuard(const std::filesystem::path& configFolder)
    : m_system(GetCoordinateSystem()), m_carrierLeapSeconds(SatFrequencyTable::Instance().LeapSeconds()) {
    const DisplayTimeSystem t = GetTimeSystem();
    m_mode = t.mode;
    m_zone = t.zone;
    m_leapSeconds = t.leapSeconds;
    GetDisplayForms(m_timeForm, m_angleForm);
    if (const char* old = std::getenv("VESTREL_CONFIG_DIR")) {
        // Copied into a string because the setenv below may invalidate the pointer from getenv.
        m_config = old;
        // A variable set to empty differs from an unset one, so this flag decides between setenv
        // and unsetenv in the destructor.
        m_hadConfig = true;
    }
    std::filesystem::create_directories(configFolder);
    setenv("VESTREL_CONFIG_DIR", configFolder.c_str(), 1);
}

ProcessStateGuard::~ProcessStateGuard() {
    SetCoordinateSystem(m_system);
    SetTimeSystem(m_mode, m_zone, m_leapSeconds);
    SatFrequencyTable::Instance().SetLeapSeconds(m_carrierLeapSeconds);
    SetDisplayForms(m_timeForm, m_angleForm);
    if (m_hadConfig) setenv("VESTREL_CONFIG_DIR", m_config.c_str(), 1);
    else unsetenv("VESTREL_CONFIG_DIR");
}

}  // namespace viewtest
