// The program's own settings key ("Software\Keldgnss VX"): open one key,
// read and write text or 32-bit values, close. The values live in the
// per-user settings store; the result codes stay those the callers of the
// registry tested, so a caller can tell a missing value from success.
#pragma once

#include "platform/Settings.h"

#include <string>

// Result codes as the registry gave them.
inline constexpr int kRegSuccess = 0;
inline constexpr int kRegFileNotFound = 2;    // no such value (or of another kind)
inline constexpr int kRegAccessDenied = 5;    // the store could not be written
inline constexpr int kRegInvalidHandle = 6;   // no key open
inline constexpr int kRegMoreData = 234;      // text longer than the read buffer

class CArvelRegKey {
public:
    // Texts whose bytes, terminator included, exceed this read as empty,
    // as the fixed read buffer allowed no more.
    static constexpr size_t kReadBufferBytes = 200;

    CArvelRegKey() = default;
    virtual ~CArvelRegKey();

    // Opens the key in the store, creating it when missing.
    int Open(platform::Settings& store, const std::string& subKey);
    // Empty text on any failure.
    int Read(const std::string& valueName, std::string& text) const;
    // 0 on any failure.
    int ReadDword(const std::string& valueName, int& value) const;
    // The result is not reported; a key that is not open skips the write.
    void Write(const std::string& valueName, const std::string& text);
    int WriteDword(const std::string& valueName, int value);
    void Close();

    const std::string& KeyPath() const { return m_keyPath; }
    bool IsOpen() const { return m_store != nullptr; }

private:
    std::string m_keyPath;
    platform::Settings* m_store = nullptr;
};
