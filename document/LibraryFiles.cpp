/*
 * Finds, reads, parses and saves the program's library text files. A load goes from the folder
 * choice through ReadPath and ReadLibraryFile to SplitLibraryLines, whose lines the number and
 * word readers take apart. SaveLibraryFile only returns its result: keeping the old file aside
 * beforehand and reporting the outcome afterwards are separate calls. The write reports share a
 * set of failed files and a sink, both under one mutex.
 */
#include "document/LibraryFiles.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>

#include "core/MessageBox.h"
#include "platform/Archive.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"

namespace fs = std::filesystem;

namespace {

// A variable set to an empty string counts as unset, so the next choice of folder is tried.
fs::path EnvPath(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fs::path();
}

// A fixed list rather than isspace, so neither the locale nor bytes above 0x7F matter.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view SkipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return text.substr(i);
}

// from_chars refuses a leading '+', which "%d" and "%lf" accept.
std::string_view NumberStart(std::string_view text) {
    text = SkipBlanks(text);
    // "+5" is read as 5, but "+-5" keeps its plus and is refused; dropping it would yield -5.
    if (!text.empty() && text.front() == '+' && text.size() > 1 && text[1] != '-') text.remove_prefix(1);
    return text;
}

}  // namespace

fs::path LibraryFolders::ReadPath(std::string_view fileName) const {
    std::error_code ec;
    const fs::path mine = user / fileName;
    // With an empty user folder, mine would be a bare relative name and could match a file in the
    // working directory.
    if (!user.empty() && fs::exists(mine, ec)) return mine;
    return defaults / fileName;
}

bool LibraryFolders::SaveReplaces(const fs::path& readPath) const {
    std::error_code ec;
    // Compares the paths as written. A file read from the defaults differs from its save path, so
    // this is false and no copy is kept aside.
    return readPath == SavePath(readPath.filename().string()) && fs::exists(readPath, ec);
}

LibraryFolders ProgramLibraryFolders() {
    LibraryFolders folders;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // For /opt/v/bin/app this gives /opt/v/share/vestrel. If the link cannot be read, defaults
    // stays empty.
    if (!ec) folders.defaults = exe.parent_path().parent_path() / "share" / "vestrel";
    // This folder is used as it stands, while the two fallbacks get a "vestrel" folder below them.
    if (fs::path dir = EnvPath("VESTREL_DATA_DIR"); !dir.empty())
        folders.user = dir;
    else if (fs::path data = EnvPath("XDG_DATA_HOME"); !data.empty())
        folders.user = data / "vestrel";
    else if (fs::path home = EnvPath("HOME"); !home.empty())
        folders.user = home / ".local" / "share" / "vestrel";
    return folders;
}

std::optional<std::string> ReadLibraryFile(const fs::path& path, std::string* why) {
    std::vector<std::uint8_t> bytes;
    std::string reason;
    const platform::FileReadStatus status = platform::ReadRegularFile(path, kMaxLibraryFileBytes, bytes, reason);
    // Assigned whatever the status, so a string the caller uses again does not keep an earlier
    // file's reason.
    if (why) *why = reason;
    if (status != platform::FileReadStatus::Read) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

std::string UnreadLibraryText(const fs::path& file, std::string_view why) {
    // A string_view need not end in a null character, so its length is passed along with "%.*s".
    return platform::Format("%s 未能读取：%.*s。", file.string().c_str(), static_cast<int>(why.size()), why.data());
}

void ReportUnreadLibrary(const fs::path& file, std::string_view why) {
    if (!why.empty()) ShowMessageBox(UnreadLibraryText(file, why), 1, false, false);
}

bool SaveLibraryFile(const fs::path& path, std::string_view bytes, std::string* error) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    try {
        platform::Archive ar;
        ar.WriteBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        ar.SaveToFile(path);
        return true;
    } catch (const platform::ArchiveError& e) {
        if (error) *error = e.what();
        return false;
    }
}

namespace {

// Guards both the set of files already reported and the sink.
std::mutex g_reportedMutex;
std::set<std::string> g_reported;
LibraryErrorSink g_sink;

}  // namespace

LibraryErrorSink SetLibraryErrorSink(LibraryErrorSink sink) {
    std::lock_guard lock(g_reportedMutex);
    // After the swap the parameter holds the previous sink, which is what the caller gets back.
    std::swap(g_sink, sink);
    return sink;
}

void ReportLibraryWriteFailure(const fs::path& file, const std::string& reason) {
    LibraryErrorSink sink;
    {
        std::lock_guard lock(g_reportedMutex);
        // insert tells whether the path is new; a file that is already in the set has had its line
        // and stays quiet.
        if (!g_reported.insert(file.string()).second) return;
        // Copied under the lock but called after it is released: a sink that came back into these
        // functions would otherwise block on the mutex.
        sink = g_sink;
    }
    const std::string line = "无法保存 " + file.string() + ": " + reason;
    if (sink)
        sink(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void ReportLibraryWriteSuccess(const fs::path& file) {
    std::lock_guard lock(g_reportedMutex);
    // Forgetting the file lets its next failure be reported again.
    g_reported.erase(file.string());
}

bool KeepAsideBeforeSave(const fs::path& path) {
    std::error_code ec;
    // With no old file there is nothing to lose, so the caller may save.
    if (!fs::exists(path, ec)) return true;
    fs::path backup = path;
    backup += ".bak";
    // Just one copy is kept: a later call replaces the earlier .bak.
    return fs::copy_file(path, backup, fs::copy_options::overwrite_existing, ec) && !ec;
}

std::vector<std::string> SplitLibraryLines(std::string_view bytes) {
    const std::string text = platform::LegacyToUtf8(bytes);
    std::vector<std::string> lines;
    size_t start = 0;
    // Blank lines are kept, so index + 1 is the line number in the file, while a final line end
    // adds no extra line: "a\r\n\r\nb\n" gives "a", "" and "b".
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.emplace_back(text, start, stop - start);
        start = end + 1;
    }
    return lines;
}

std::optional<int32_t> LeadingInt(std::string_view text) {
    text = NumberStart(text);
    int32_t value = 0;
    // Reading stops at the first character that does not fit: "12abc" gives 12 and "3.7" gives 3.
    // "99999999999" is out of range and gives none.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc()) return std::nullopt;
    return value;
}

std::optional<double> LeadingDouble(std::string_view text, std::string_view* rest) {
    text = NumberStart(text);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", so finiteness needs its own test.
    if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    // Set on success only. "1.5 2.5" leaves " 2.5", which can go straight into the next call
    // because leading blanks are skipped.
    if (rest) *rest = text.substr(static_cast<size_t>(end - text.data()));
    return value;
}

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view FirstWord(std::string_view text) {
    text = SkipBlanks(text);
    size_t n = 0;
    while (n < text.size() && !IsBlank(text[n])) ++n;
    return text.substr(0, n);
}

// Each character is replaced singly, so CR LF becomes two blanks and the length stays the same.
std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

void ReportDamagedLibrary(const fs::path& file, size_t lineNo, std::string_view what) {
    const std::string where = lineNo > 0 ? platform::Format("%s (第%zu行)", file.string().c_str(), lineNo)
                                         : file.string();
    ShowMessageBox(platform::Format("%s: %.*s。未能读入的内容在下次保存时另存为 .bak 文件。", where.c_str(),
                                    static_cast<int>(what.size()), what.data()),
                   1, false, true);
}
