// A copy of every frame sent to the kinematic solver library (a raw
// message file the single-difference reader reads back) and of the
// library's log text (the same name followed by ".txt").
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class CMsgRecorder {
public:
    CMsgRecorder() = default;
    ~CMsgRecorder() { Close(); }
    CMsgRecorder(const CMsgRecorder&) = delete;
    CMsgRecorder& operator=(const CMsgRecorder&) = delete;

    // Opens the binary file and its ".txt" log for writing (both rewritten).
    // False when either fails; the one that opened stays open.
    bool Open(const std::filesystem::path& fileName);
    bool WriteBinary(const uint8_t* bytes, size_t count);
    bool WriteText(const char* text);
    void Close();

private:
    std::FILE* m_binary = nullptr;
    std::FILE* m_text = nullptr;
};

// A name taken from file contents or a file title as one path component:
// '/', '\\', ':' and control characters become '_'. Empty, "." and ".."
// are refused.
std::optional<std::string> SafePathComponent(std::string_view name);

// The single-difference file of a baseline: "<start title>-<end title>.bin"
// in the project folder. None when a title cannot be made a safe name or
// the result would not lie inside the folder.
std::optional<std::filesystem::path> RecorderFilePath(const std::filesystem::path& projectFolder,
                                                      std::string_view startTitle, std::string_view endTitle);
