/*
 * Keeps small settings and folder chores behind plain functions that report through return values
 * and error texts. Program values go through one key of the user settings, opened afresh for each
 * read or write. The ini update reads the whole file into memory, changes one key and swaps in a
 * finished copy, so it needs no state between calls. The two start functions check their target on
 * disk first and fill the error text only when they return false.
 */
#include "shell/app/AppServices.h"

#include "controls/ArvelRegKey.h"
#include "platform/Programs.h"
#include "platform/Settings.h"
#include "platform/Text.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramKeyPath = "Software\\Keldgnss VX";

// A key that does not open gives an empty text, so callers cannot tell that case from a stored
// empty value.
std::string ReadProgramValue(const char* name) {
    CArvelRegKey key;
    std::string text;
    if (key.Open(platform::UserSettings(), kProgramKeyPath) == kRegSuccess) key.Read(name, text);
    return text;
}

bool HasLineEnd(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

// Only the last extension counts and the disk is not touched: "a.VTJ" passes, "a.vtj.bak" does
// not.
bool IsProjectPath(const std::string& path) {
    return platform::EqualsNoCase(fs::path(path).extension().string(), ".vtj");
}

std::string GetPathOfProjectValue() { return ReadProgramValue("PathOfProject"); }

void SetPathOfProjectValue(const std::string& folder) {
    CArvelRegKey key;
    if (key.Open(platform::UserSettings(), kProgramKeyPath) == kRegSuccess) key.Write("PathOfProject", folder);
}

std::string GoogleEarthPathValue() { return ReadProgramValue("GoogleEarthPath"); }

bool CreateReportFolders(const std::string& folder) {
    if (folder.empty()) return false;
    const fs::path base(folder);
    bool made = true;
    // Parents stand before their children because create_directory makes one level only. The empty
    // entry is the base folder itself, whose own parent must already exist.
    for (const char* sub : {"", "Report", "Report/Adjustment", "Report/Closure", "Report/Observation",
                            "Report/Static Baseline", "Report/Dynamic Baseline", "Report/Match",
                            "Report/Ephemeris"}) {
        std::error_code error;
        const fs::path path = *sub ? base / sub : base;
        fs::create_directory(path, error);
        // The test is whether the directory is there afterwards, so folders from an earlier call
        // count as success. A failure does not stop the loop; the remaining folders are still
        // tried.
        if (!fs::is_directory(path, error)) made = false;
    }
    return made;
}

bool WritePppWorkDir(const std::string& appFolder, const std::string& projectFolder) {
    std::string workDir = projectFolder;
    if (workDir.empty() || HasLineEnd(workDir)) return false;
    // back() needs the empty check above. "/data/p1" and "/data/p1/" both become
    // "/data/p1/Report/Ephemeris/".
    if (workDir.back() != '/') workDir += '/';
    workDir += "Report/Ephemeris/";
    const fs::path file = fs::path(appFolder) / "KeldPPP" / "KeldPPP.ini";

    // Keep every other line of the settings file; replace or add the one key.
    std::vector<std::string> lines;
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            // Line ends are written back as CR LF below; a CR kept here would be doubled on every
            // save.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
    }
    bool inWork = false, written = false;
    size_t sectionEnd = lines.size();
    bool sectionFound = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string trimmed = platform::Trim(lines[i]);
        if (!trimmed.empty() && trimmed.front() == '[') {
            // Remembers where the section stops, in case the key must be added. With "[work]",
            // "a=1", "[x]" this is 2, so the new line lands between "a=1" and "[x]". A section
            // that runs to the end of the file keeps the initial lines.size().
            if (inWork && !written) sectionEnd = i;
            inWork = platform::EqualsNoCase(trimmed, "[work]");
            if (inWork) sectionFound = true;
            continue;
        }
        const size_t eq = trimmed.find('=');
        if (inWork && eq != std::string::npos &&
            platform::EqualsNoCase(platform::Trim(trimmed.substr(0, eq)), "workdir")) {
            // The loop goes on after a match, so a repeated key gets the same value each time.
            lines[i] = "workdir=" + workDir;
            written = true;
        }
    }
    if (!written) {
        if (!sectionFound) {
            lines.push_back("[work]");
            sectionEnd = lines.size();
        }
        lines.insert(lines.begin() + std::ptrdiff_t(sectionEnd), "workdir=" + workDir);
    }
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    // The text goes to a neighbour file first and the rename replaces the old one in a single
    // step, so a failed write leaves the previous settings in place.
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) out << line << "\r\n";
        // Flushing before the test brings buffered write errors, such as a full disk, into the
        // stream's state.
        out.flush();
        if (!out) {
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, file, error);
    return !error;
}

bool OpenFolderInDesktop(const std::string& folder, std::string& error) {
    std::error_code code;
    if (folder.empty() || !fs::is_directory(folder, code)) {
        error = "文件夹不存在: " + folder;
        return false;
    }
    const platform::ProgramRun run = platform::OpenWithDefaultApp(folder);
    if (!run.started) error = "无法打开文件夹 " + folder + ": " + run.error;
    return run.started;
}

bool StartKmlViewer(const std::string& viewer, const std::string& kmlPath, std::string& error) {
    std::error_code code;
    // The regular-file test comes besides X_OK because directories usually carry the execute bit
    // too.
    if (viewer.empty() || !fs::is_regular_file(viewer, code) || access(viewer.c_str(), X_OK) != 0) {
        error = "请先设置 Google Earth 程序路径 (Google Earth Setting): " + viewer;
        return false;
    }
    const platform::ProgramRun run = platform::StartProgram(viewer, {kmlPath}, false);
    if (!run.started) error = "无法启动 " + viewer + ": " + run.error;
    return run.started;
}

