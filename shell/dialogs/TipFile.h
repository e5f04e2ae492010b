// The tips file beside the program ("tips.txt"): one tip a line; lines
// starting with a blank, a tab or ';' are comments. The reading position
// and the file's time stamp are kept in the settings section "Tip", so
// the next start shows the next tip and a new file starts from its top.
#pragma once

#include <cstdio>
#include <string>

class CTipFile {
public:
    static constexpr const char* kMissingText = "TIPS.TXT不存在 ";

    // Opens the file and loads the tip at the stored position.
    explicit CTipFile(const std::string& path);
    // Stores the position of the next tip.
    ~CTipFile();
    CTipFile(const CTipFile&) = delete;
    CTipFile& operator=(const CTipFile&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Tip() const { return m_tip; }
    // Loads the next tip, going back to the top at the end of the file.
    void Next();

    // "StartUp": whether the tips show at start (the check box).
    bool ShowAtStartUp() const;
    void SetShowAtStartUp(bool show);

private:
    std::FILE* m_file = nullptr;
    std::string m_tip;
};
