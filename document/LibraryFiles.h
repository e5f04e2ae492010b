// Where the program-wide library files live and how they are read and
// saved. The defaults install with the program (share/vestrel); the user's
// changes are saved to a folder of their own, which is read first, so an
// installed default is never written over and a user's library survives an
// update of the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LibraryFolders {
    std::filesystem::path defaults;  // installed with the program; only read
    std::filesystem::path user;      // changes are saved here

    // The user's copy when it exists, else the installed default.
    std::filesystem::path ReadPath(std::string_view fileName) const;
    std::filesystem::path SavePath(std::string_view fileName) const { return user / fileName; }
    // Whether a save would replace the file read from this path (the
    // user's own copy, when it exists): then a file that could not be read
    // whole is kept aside first.
    bool SaveReplaces(const std::filesystem::path& readPath) const;
};

// <program folder>/../share/vestrel for the defaults; the user folder is
// $VESTREL_DATA_DIR when set, else $XDG_DATA_HOME/vestrel, else
// ~/.local/share/vestrel.
LibraryFolders ProgramLibraryFolders();

// Whole files of library text and bytes. Reading refuses files larger than
// any library holds, so a wrong path cannot make the program swallow a disk,
// and whatever is no regular file (a FIFO is never opened). why, when given,
// receives the reason of a refusal; it stays empty for a missing file.
inline constexpr std::uintmax_t kMaxLibraryFileBytes = 64u << 20;
std::optional<std::string> ReadLibraryFile(const std::filesystem::path& path, std::string* why = nullptr);

// The line that tells the user that a library file is there but could not
// be read as one: the file and why.
std::string UnreadLibraryText(const std::filesystem::path& file, std::string_view why);
// Shows that line when there is a reason (a missing file has none: the
// library simply goes without it).
void ReportUnreadLibrary(const std::filesystem::path& file, std::string_view why);

// Writes the bytes through a temporary file renamed over the target (the
// folder is created when missing): a failed save leaves the old file whole.
// False when the file could not be written.
bool SaveLibraryFile(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

// A library file that could not be saved: one error line for the output
// pane (and the project log) per file, until a save of it succeeds again.
void ReportLibraryWriteFailure(const std::filesystem::path& file, const std::string& reason);
void ReportLibraryWriteSuccess(const std::filesystem::path& file);
// Where those lines go: the main frame installs its output pane; without
// one they go to stderr. Returns the previous sink.
using LibraryErrorSink = std::function<void(const std::string&)>;
LibraryErrorSink SetLibraryErrorSink(LibraryErrorSink sink);

// A file that was read only in part (or refused) would lose its unread part
// at the next save; the first save after such a load keeps the old file
// beside the new one as "<name>.bak". False when that copy could not be
// made; the caller then does not save.
bool KeepAsideBeforeSave(const std::filesystem::path& path);

// The lines of a library text file, without LF or CR LF. Text that is not
// UTF-8 was written by the Windows program and is read as code page 936.
std::vector<std::string> SplitLibraryLines(std::string_view bytes);

// Numbers as "%d" and "%lf" read them at the start of a line (leading blanks
// skipped, the longest number taken, the rest ignored), whatever the locale;
// none when the line does not start with a finite number in range.
std::optional<int32_t> LeadingInt(std::string_view text);
// rest, when given, receives the text after the number.
std::optional<double> LeadingDouble(std::string_view text, std::string_view* rest = nullptr);

// The first blank-delimited word of a line ("%s"), empty when there is none.
std::string_view FirstWord(std::string_view text);

// A text written as one line of a library file: line ends inside it would
// split the record, so they become blanks.
std::string OneLine(std::string_view text);

// Tells the user that a library file could not be read whole: the file, the
// line (1-based; 0 for the file as a whole) and what was wrong. What was read
// stays in use, and the old file is kept aside at the next save.
void ReportDamagedLibrary(const std::filesystem::path& file, size_t lineNo, std::string_view what);
