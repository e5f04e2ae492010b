// The project's configuration object: names and folder of the project, its
// creation, adjustment and save times, the map drawing switches, the
// error-ellipse scale and print settings, the loop-closure check settings
// and which satellite systems the views show.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "model/MyObject.h"

class CVestrelConfig : public CMyObject {
    VESTREL_DECLARE_SERIAL(CVestrelConfig)

public:
    CVestrelConfig();

    MapDrawFlags GetDrawFlags() const { return m_drawFlags; }
    void SetDrawFlags(MapDrawFlags flags) { m_drawFlags = flags; }
    // 0 when the flags lack the class bit; else 1 when bit 31 or bit 30 is set.
    int IsDrawn(MapDrawFlags classBit) const;

    // The error-ellipse scale of the network map.
    int GetDrawOption() const { return m_ellipseScale; }
    void SetDrawOption(int scale) { m_ellipseScale = scale; }

    std::string GetProjectName() const { return m_projectName; }
    void SetProjectName(const std::string& name) { m_projectName = name; }
    std::string GetProjectFolder() const { return m_projectFolder; }
    void SetProjectFolder(const std::string& folder) { m_projectFolder = folder; }
    std::string GetTemplateName() const { return m_templateName; }
    void SetTemplateName(const std::string& name) { m_templateName = name; }

    // The created time in local time as "%Y-%m-%d %H:%M:%S".
    std::string GetCreatedText() const;
    // For a new project: no name or folder, created and saved now.
    void ResetInfo();
    // A network adjustment starts now.
    void Touch();

    // 1 when the system (code of the satellite numbering) is shown, 2 when
    // not; codes other than 1-4 and 7 are never shown.
    int IsSystemShown(int system) const;
    // on = 1 shows the system, anything else hides it; other codes change nothing.
    void SetSystemShown(int system, int on);

    std::time_t GetCreatedTime() const { return m_createdTime; }
    std::time_t GetAdjustedTime() const { return m_adjustedTime; }
    std::time_t GetSavedTime() const { return m_savedTime; }

    void Serialize(platform::Archive& ar) override;

    // Print and loop-closure settings, edited by their dialogs and read by
    // the loop-closure report as they stand.
    int32_t m_printScale = 10000;  // N of a 1:N print scale
    int32_t m_printMode = 0;       // 0 view's scale, 1 fit the paper, 2 print at 1:N
    double m_minPpm = 1.0;         // relative misclosure limit, ppm
    double m_minMisclosure = 0.05; // misclosure limit, m
    int32_t m_syncLoops = 1;       // report synchronous loops
    int32_t m_asyncLoops = 1;      // report asynchronous loops
    int32_t m_repeatedBaselines = 1;
    int32_t m_reportFormat = 0;    // 0 HTML, 1 text
    int32_t m_loopNodes = 3;

private:
    // The system's bit in the displayed-systems mask; 0 for other codes.
    static uint32_t SystemBit(int system);

    MapDrawFlags m_drawFlags = 0x8fffffffu;
    int32_t m_ellipseScale = 1024;
    std::time_t m_createdTime = 0;
    std::time_t m_adjustedTime = 0;
    std::time_t m_savedTime = 0;
    std::string m_templateName;
    std::string m_projectName;
    std::string m_projectFolder;
    uint32_t m_shownSystems = 0x80808080u;  // not stored: a loaded project shows every system
};
