// The per-user settings store that stands in for the registry: values of
// three kinds (text, 32-bit integer, bytes) under key paths named as the
// program has always named them ("Software\Keldgnss VX"). Like registry
// keys, key paths and value names match without regard to ASCII case.
//
// Everything lives in one INI-style file. Every change is written at once,
// atomically (a temporary file renamed over the old one), so a crash never
// leaves a half-written file and a restart reads what was written. Changes
// made meanwhile by another instance of the program are merged, not lost.
// One Settings may be used from several threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

using SettingBytes = std::vector<uint8_t>;
using SettingValue = std::variant<std::string, int32_t, SettingBytes>;

class Settings {
public:
    // Reads the file when it exists; a missing file is an empty store. A
    // file that is not a regular file (a FIFO, a link to a device) or is
    // larger than any settings file is left unread and never replaced: the
    // store starts empty, keeps its changes in memory for this run (the
    // writes answer false), and Refusal() says why.
    explicit Settings(std::filesystem::path file);

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    const std::filesystem::path& File() const { return m_file; }
    // Why the file was left unread at the start, in the user's language;
    // empty when it was read or missing.
    std::string Refusal() const;

    // Empty when the key or value is missing or holds another kind.
    std::optional<std::string> ReadString(std::string_view key, std::string_view name) const;
    std::optional<int32_t> ReadInt(std::string_view key, std::string_view name) const;
    std::optional<SettingBytes> ReadBinary(std::string_view key, std::string_view name) const;

    // Store the value, creating the key when missing. False when the file
    // could not be written; the store then stays as it was.
    bool WriteString(std::string_view key, std::string_view name, std::string_view value);
    bool WriteInt(std::string_view key, std::string_view name, int32_t value);
    bool WriteBinary(std::string_view key, std::string_view name, std::span<const uint8_t> value);

    // Removes one value; false when it was missing or the file could not be
    // written. A change of the file by another instance is read in either way.
    bool DeleteValue(std::string_view key, std::string_view name);
    // Removes the key with all its values and sub-keys; false as above.
    bool DeleteKey(std::string_view key);

    // ASCII-case-insensitive order of key paths and value names.
    struct NoCaseLess {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    using Values = std::map<std::string, SettingValue, NoCaseLess>;
    using Keys = std::map<std::string, Values, NoCaseLess>;

private:
    template <class Change>
    bool Apply(Change&& change);

    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    std::string m_refusal;
    Keys m_keys;
};

// The settings file of the current user: $VESTREL_CONFIG_DIR/settings.ini
// when that variable is set, else $XDG_CONFIG_HOME/vestrel/settings.ini,
// else ~/.config/vestrel/settings.ini.
std::filesystem::path UserSettingsFile();

// The process-wide store over UserSettingsFile(), opened on first use (a
// store of its own for each file that name has named).
Settings& UserSettings();

}  // namespace platform
