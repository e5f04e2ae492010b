#include "platform/Settings.h"

#include "platform/Clock.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr char kHexDigits[] = "0123456789abcdef";

// Percent-escapes the bytes that would break a line's structure; UTF-8
// text and backslashes stay readable.
std::string Escape(std::string_view text, std::string_view special) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%' || special.find(c) != std::string_view::npos) {
            out += '%';
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::optional<SettingBytes> ParseHex(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    SettingBytes bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return bytes;
}

std::optional<int32_t> ParseInt32(std::string_view text) {
    if (text.empty() || text.size() > 11)
        return std::nullopt;
    const std::string terminated(text);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(terminated.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string EncodeValue(const SettingValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return "str:" + Escape(*text, "");
    if (const auto* number = std::get_if<int32_t>(&value))
        return "int:" + std::to_string(*number);
    std::string hex = "hex:";
    for (const uint8_t byte : std::get<SettingBytes>(value)) {
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0xF];
    }
    return hex;
}

std::optional<SettingValue> DecodeValue(std::string_view text) {
    const std::string_view kind = text.substr(0, 4), body = text.substr(std::min<size_t>(4, text.size()));
    if (kind == "str:") {
        if (auto s = Unescape(body)) return SettingValue(std::move(*s));
    } else if (kind == "int:") {
        if (auto n = ParseInt32(body)) return SettingValue(*n);
    } else if (kind == "hex:") {
        if (auto b = ParseHex(body)) return SettingValue(std::move(*b));
    }
    return std::nullopt;
}

// A line that cannot be understood is skipped, so one damaged line never
// costs the user the rest of the settings.
Settings::Keys Parse(std::istream& in, const fs::path& file) {
    Settings::Keys keys;
    Settings::Values* current = nullptr;
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[' && line.back() == ']' && line.size() >= 2) {
            auto key = Unescape(std::string_view(line).substr(1, line.size() - 2));
            current = key ? &keys[*key] : nullptr;
            if (!key)
                Trace("settings %s:%d: unreadable key skipped", file.c_str(), lineNo);
            continue;
        }
        const size_t eq = line.find('=');
        std::optional<std::string> name;
        std::optional<SettingValue> value;
        if (eq != std::string::npos) {
            name = Unescape(std::string_view(line).substr(0, eq));
            value = DecodeValue(std::string_view(line).substr(eq + 1));
        }
        if (!current || !name || !value) {
            Trace("settings %s:%d: unreadable line skipped", file.c_str(), lineNo);
            continue;
        }
        (*current)[std::move(*name)] = std::move(*value);
    }
    return keys;
}

std::string Serialize(const Settings::Keys& keys) {
    std::ostringstream out;
    out << "; Vestrel user settings. Values: str: text, int: 32-bit integer, hex: bytes.\n";
    for (const auto& [key, values] : keys) {
        out << '\n' << '[' << Escape(key, "[]") << "]\n";
        for (const auto& [name, value] : values)
            out << Escape(name, "=[;#") << '=' << EncodeValue(value) << '\n';
    }
    return out.str();
}

// Far more than any settings file holds (a few kilobytes of recent
// projects, folders and dialog choices).
constexpr std::uint64_t kLargestSettingsFile = 16u << 20;

// The file's keys; a missing file is an empty store. A file that is not a
// regular file or is larger than any settings file is left unread, with
// the reason in why.
Settings::Keys LoadFile(const fs::path& file, std::string& why) {
    std::vector<std::uint8_t> bytes;
    why.clear();
    if (ReadRegularFile(file, kLargestSettingsFile, bytes, why) != FileReadStatus::Read) return {};
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    return Parse(in, file);
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes a temporary file beside the target, flushes it to the disk and
// renames it over the target: readers see the old file or the new one.
bool SaveFileAtomically(const fs::path& file, const std::string& data) {
    std::string temp = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        Trace("settings: cannot create %s: %s", temp.c_str(), std::strerror(errno));
        return false;
    }
    const bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), file.c_str()) != 0) {
        Trace("settings: cannot write %s: %s", file.c_str(), std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {  // makes the rename itself durable
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Serialises writers of several program instances on one settings file.
class FileLock {
public:
    explicit FileLock(const fs::path& file)
        : m_fd(::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FileLock() {
        if (m_fd >= 0)
            ::close(m_fd);  // releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

bool EnsureFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return true;
    fs::create_directories(folder, ec);
    if (ec) {
        Trace("settings: cannot create %s: %s", folder.c_str(), ec.message().c_str());
        return false;
    }
    // Settings are private to their user.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    return true;
}

bool IsBelowKey(std::string_view path, std::string_view key) {
    return path.size() > key.size() && path[key.size()] == '\\' &&
           EqualsNoCase(path.substr(0, key.size()), key);
}

template <class T>
std::optional<T> ReadAs(const Settings::Keys& keys, std::string_view key, std::string_view name) {
    const auto k = keys.find(key);
    if (k == keys.end())
        return std::nullopt;
    const auto v = k->second.find(name);
    if (v == k->second.end())
        return std::nullopt;
    if (const T* value = std::get_if<T>(&v->second))
        return *value;
    return std::nullopt;
}

}  // namespace

bool Settings::NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    const auto lower = [](char c) -> unsigned char {
        return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return lower(x) < lower(y); });
}

Settings::Settings(fs::path file) : m_file(std::move(file)), m_keys(LoadFile(m_file, m_refusal)) {
    if (!m_refusal.empty()) Trace("settings %s left unread: %s", m_file.c_str(), m_refusal.c_str());
}

std::string Settings::Refusal() const {
    std::lock_guard lock(m_mutex);
    return m_refusal;
}

std::optional<std::string> Settings::ReadString(std::string_view key, std::string_view name) const {
    std::lock_guard lock(m_mutex);
    return ReadAs<std::string>(m_keys, key, name);
}

std::optional<int32_t> Settings::ReadInt(std::string_view key, std::string_view name) const {
    std::lock_guard lock(m_mutex);
    return ReadAs<int32_t>(m_keys, key, name);
}

std::optional<SettingBytes> Settings::ReadBinary(std::string_view key, std::string_view name) const {
    std::lock_guard lock(m_mutex);
    return ReadAs<SettingBytes>(m_keys, key, name);
}

// Applies one change to the file's current contents (another instance may
// have written since we read it) and saves them; our copy then mirrors the
// file. change() answers whether it found something to change.
template <class Change>
bool Settings::Apply(Change&& change) {
    std::lock_guard lock(m_mutex);
    if (!m_refusal.empty()) {
        // The file is not ours to replace: the change lives in memory for
        // this run.
        change(m_keys);
        return false;
    }
    if (!EnsureFolder(m_file.parent_path()))
        return false;
    FileLock fileLock(m_file);
    std::string why;
    Keys keys = LoadFile(m_file, why);
    if (!why.empty()) {
        // Replaced by something we do not read since the start: it stays
        // as it is, and so does the store.
        Trace("settings %s left unread: %s", m_file.c_str(), why.c_str());
        return false;
    }
    if (!change(keys)) {
        m_keys = std::move(keys);
        return false;
    }
    if (!SaveFileAtomically(m_file, Serialize(keys)))
        return false;
    m_keys = std::move(keys);
    return true;
}

bool Settings::WriteString(std::string_view key, std::string_view name, std::string_view value) {
    return Apply([&](Keys& keys) {
        keys[std::string(key)][std::string(name)] = std::string(value);
        return true;
    });
}

bool Settings::WriteInt(std::string_view key, std::string_view name, int32_t value) {
    return Apply([&](Keys& keys) {
        keys[std::string(key)][std::string(name)] = value;
        return true;
    });
}

bool Settings::WriteBinary(std::string_view key, std::string_view name, std::span<const uint8_t> value) {
    return Apply([&](Keys& keys) {
        keys[std::string(key)][std::string(name)] = SettingBytes(value.begin(), value.end());
        return true;
    });
}

bool Settings::DeleteValue(std::string_view key, std::string_view name) {
    return Apply([&](Keys& keys) {
        const auto k = keys.find(key);
        return k != keys.end() && k->second.erase(std::string(name)) > 0;
    });
}

bool Settings::DeleteKey(std::string_view key) {
    return Apply([&](Keys& keys) {
        return std::erase_if(keys, [&](const auto& entry) {
                   return EqualsNoCase(entry.first, key) || IsBelowKey(entry.first, key);
               }) > 0;
    });
}

fs::path UserSettingsFile() {
    const auto env = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value ? value : "";
    };
    if (const std::string dir = env("VESTREL_CONFIG_DIR"); !dir.empty())
        return fs::path(dir) / "settings.ini";
    // XDG base directories must be absolute; a relative value is ignored.
    if (const fs::path xdg = env("XDG_CONFIG_HOME"); xdg.is_absolute())
        return xdg / "vestrel" / "settings.ini";
    std::string home = env("HOME");
    if (home.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    return fs::path(home) / ".config" / "vestrel" / "settings.ini";
}

Settings& UserSettings() {
    // One store per file, each opened on first use and kept for the
    // process: a store handed out stays valid when $VESTREL_CONFIG_DIR
    // names another folder (each test's own), whose store is then used.
    static std::mutex mutex;
    static std::map<fs::path, std::unique_ptr<Settings>> stores;
    const fs::path file = UserSettingsFile();
    const std::lock_guard lock(mutex);
    std::unique_ptr<Settings>& store = stores[file];
    if (!store) store = std::make_unique<Settings>(file);
    return *store;
}

}  // namespace platform
