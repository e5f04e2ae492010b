/*
 * Reads one tip at a time from a text file and remembers across runs where to go on. The
 * constructor compares the file's stamp with the stored one, seeks to the stored position or the
 * top, and loads a tip; the destructor stores the position after the last tip read. With tips "a"
 * and "b" on two lines, successive starts show a, b and then a again.
 */
#include "shell/dialogs/TipFile.h"

#include "platform/Settings.h"
#include "platform/Text.h"

#include <sys/stat.h>

#include <ctime>

namespace {

constexpr const char* kTipKey = "Software\\Vestrel Solution\\Vestrel\\Tip";

// A value not stored yet reads as 0: the top of the file, and tips shown at start.
int ReadInt(const char* name) { return platform::UserSettings().ReadInt(kTipKey, name).value_or(0); }

// Looks at the first character only. The file is read in binary, so an empty line may start with
// '\r' as well as '\n'.
bool IsTipLine(const std::string& line) {
    return !line.empty() && line[0] != ' ' && line[0] != '\t' && line[0] != '\n' && line[0] != '\r' &&
           line[0] != ';';
}

}  // namespace

CTipFile::CTipFile(const std::string& path) {
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file) {
        m_tip = kMissingText;
        return;
    }
    // A file with another time stamp is a new file: its tips start again.
    struct stat status {};
    std::string stamp;
    if (fstat(fileno(m_file), &status) == 0) {
        char text[64] = {};
        ctime_r(&status.st_ctime, text);
        stamp = platform::TrimRight(text);
    }
    long position = ReadInt("FilePos");
    if (platform::UserSettings().ReadString(kTipKey, "TimeStamp").value_or("") != stamp) {
        position = 0;
        platform::UserSettings().WriteString(kTipKey, "TimeStamp", stamp);
    }
    // A seek past the end can succeed; Next() then finds no line and wraps to the top.
    if (position < 0 || std::fseek(m_file, position, SEEK_SET) != 0) std::fseek(m_file, 0, SEEK_SET);
    Next();
}

CTipFile::~CTipFile() {
    if (!m_file) return;
    platform::UserSettings().WriteInt(kTipKey, "FilePos", int32_t(std::ftell(m_file)));
    std::fclose(m_file);
}

void CTipFile::Next() {
    if (!m_file) return;
    char buffer[1000];
    // Two passes at most: to the end, then once from the top; a file
    // without a tip line gives an empty tip.
    for (int pass = 0; pass < 2; ++pass) {
        while (std::fgets(buffer, sizeof buffer, m_file)) {
            const std::string line = buffer;
            if (IsTipLine(line)) {
                m_tip = line;
                return;
            }
        }
        // The seek also clears the end-of-file state, so the second pass can read again.
        std::fseek(m_file, 0, SEEK_SET);
    }
    m_tip.clear();
}

// The stored value is inverted: 0 means show, 1 means hide.
bool CTipFile::ShowAtStartUp() const { return ReadInt("StartUp") == 0; }

void CTipFile::SetShowAtStartUp(bool show) { platform::UserSettings().WriteInt(kTipKey, "StartUp", show ? 0 : 1); }
