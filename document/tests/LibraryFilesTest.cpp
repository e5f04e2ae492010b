/*
 * Checks how library files are found, read, split into lines and numbers, and saved, and how a
 * failed save is reported. Folder lookup runs against the real process environment, while the file
 * tests use the temporary folders of LibraryFolderTest. Reads prefer the user's copy and fall back
 * to the installed default. The environment, the locale and the error sink are shared by the whole
 * process, so a test that changes one sets it back at its end.
 */
#include "document/DatumLib.h"
#include "document/LibraryFiles.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LibraryTestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(LibraryFolders, UserFolderFromTheEnvironment) {
    // The variables go back as they were for the tests after this one.
    struct RestoreEnvironment {
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        RestoreEnvironment() {
            for (const char* name : {"VESTREL_DATA_DIR", "XDG_DATA_HOME", "HOME"}) {
                const char* value = std::getenv(name);
                // An unset variable is kept as nullopt, apart from one set to an empty string, so
                // the destructor unsets it again instead of leaving it empty.
                saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            }
        }
        ~RestoreEnvironment() {
            for (const auto& [name, value] : saved)
                value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
    } restore;
    ::setenv("VESTREL_DATA_DIR", "/tmp/vestrel-data", 1);
    ::setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    // Both variables are set here, so this also fixes their order; the first is taken as it
    // stands, while XDG_DATA_HOME gets a vestrel subfolder.
    EXPECT_EQ(ProgramLibraryFolders().user, fs::path("/tmp/vestrel-data"));
    ::unsetenv("VESTREL_DATA_DIR");
    EXPECT_EQ(ProgramLibraryFolders().user, fs::path("/tmp/xdg/vestrel"));
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/tmp/home", 1);
    EXPECT_EQ(ProgramLibraryFolders().user, fs::path("/tmp/home/.local/share/vestrel"));
    // The installed defaults sit beside the program: <bin>/../share/vestrel.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    // The first parent_path drops the program's name, the second its folder: /opt/v/bin/prog gives
    // /opt/v/share/vestrel.
    EXPECT_EQ(ProgramLibraryFolders().defaults, exe.parent_path().parent_path() / "share" / "vestrel");
}

class LibraryFileIo : public LibraryFolderTest {};

TEST_F(LibraryFileIo, UsersCopyIsReadFirst) {
    // Neither folder holds X.ini yet, so the default path is a fallback and no promise that a file
    // exists there.
    EXPECT_EQ(m_folders.ReadPath("X.ini"), DefaultFile("X.ini"));
    WriteFile(UserFile("X.ini"), "mine");
    EXPECT_EQ(m_folders.ReadPath("X.ini"), UserFile("X.ini"));
}

// Only the user's own existing copy is replaced by a save; an installed
// default never is.
TEST_F(LibraryFileIo, SaveReplacesOnlyTheUsersExistingCopy) {
    WriteFile(DefaultFile("X.ini"), "installed");
    EXPECT_FALSE(m_folders.SaveReplaces(m_folders.ReadPath("X.ini")));
    // The path is the user's, but with no file there yet a save would replace nothing.
    EXPECT_FALSE(m_folders.SaveReplaces(UserFile("X.ini")));
    WriteFile(UserFile("X.ini"), "mine");
    EXPECT_TRUE(m_folders.SaveReplaces(m_folders.ReadPath("X.ini")));
}

TEST_F(LibraryFileIo, ReadingRefusesWhatIsNoFile) {
    EXPECT_FALSE(ReadLibraryFile(m_root / "absent"));
    EXPECT_FALSE(ReadLibraryFile(m_root));  // a folder
    // The explicit length keeps the NUL byte; without it the string would end after "a" and the
    // binary read would go untested.
    WriteFile(m_root / "f", std::string("a\0b", 3));
    EXPECT_EQ(ReadLibraryFile(m_root / "f"), std::string("a\0b", 3));
}

TEST_F(LibraryFileIo, SaveCreatesTheFolderAndReplacesWhole) {
    const fs::path file = m_root / "new" / "deeper" / "L.ini";
    ASSERT_TRUE(SaveLibraryFile(file, "one"));
    ASSERT_TRUE(SaveLibraryFile(file, "two"));
    EXPECT_EQ(ReadFile(file), "two");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary left behind
}

TEST(LibraryText, LinesEndWithLfOrCrLf) {
    EXPECT_EQ(SplitLibraryLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    // An empty line inside the text is kept, but the final line break does not start another line.
    EXPECT_EQ(SplitLibraryLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitLibraryLines("\xB1\xB1\xBE\xA9\r\n"), (std::vector<std::string>{"北京"}));  // GBK
    EXPECT_TRUE(SplitLibraryLines("").empty());
}

struct NumberCase {
    const char* text;
    std::optional<double> real;
    std::optional<int32_t> integer;
};

TEST(LibraryText, LeadingNumbersAsScanfReadsThem) {
    const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // In a decimal-comma locale strtod would read "1,5" as 1.5, so expecting 1.0 shows that the
    // locale is ignored. The two readers can differ on one text: "-3.5e2" is -350 as a real but -3
    // as an integer, which stops at the point, and 99999999999 fits a double but not an int32_t.
    for (const NumberCase& c : {
             NumberCase{"6378137.000000", 6378137.0, 6378137},
             NumberCase{"  -3.5e2 rest", -350.0, -3},
             NumberCase{"+12.25", 12.25, 12},
             NumberCase{"\t7", 7.0, 7},
             NumberCase{"1,5", 1.0, 1},
             NumberCase{"abc", std::nullopt, std::nullopt},
             NumberCase{"", std::nullopt, std::nullopt},
             NumberCase{"+-1", std::nullopt, std::nullopt},
             NumberCase{"1e999", std::nullopt, 1},
             NumberCase{"nan", std::nullopt, std::nullopt},
             NumberCase{"99999999999", 99999999999.0, std::nullopt},
         }) {
        EXPECT_EQ(LeadingDouble(c.text), c.real) << c.text;
        EXPECT_EQ(LeadingInt(c.text), c.integer) << c.text;
    }
    // Must come before GTEST_SKIP, which returns from the test and would leave the locale set for
    // later ones.
    std::setlocale(LC_ALL, "C");
    if (!comma) GTEST_SKIP() << "no decimal-comma locale installed; checked in C";
}

TEST(LibraryText, WordsAndLines) {
    EXPECT_EQ(FirstWord("  30:00:00N  x"), "30:00:00N");
    EXPECT_EQ(FirstWord("   "), "");
    std::string_view rest;
    EXPECT_EQ(LeadingDouble("35.5 -34:30S", &rest), 35.5);
    EXPECT_EQ(rest, " -34:30S");
    // CR and LF each become a blank, so a CrLf pair leaves two.
    EXPECT_EQ(OneLine("a\r\nb\nc"), "a  b c");
}

}  // namespace

namespace {

// A library that cannot be written is said once per file, not at every
// change, and again after a save that worked.
TEST_F(LibraryFolderTest, AnUnwritableLibraryIsReportedOnce) {
    std::vector<std::string> lines;
    // The sink holds a reference to the local vector, so the previous one must be back before this
    // test returns.
    const LibraryErrorSink previous = SetLibraryErrorSink([&](const std::string& l) { lines.push_back(l); });
    // A plain file at the folder's path makes every save below fail, even for root, whom file
    // permissions would not stop.
    WriteFile(m_folders.user, "a file where the folder should be");
    const auto target = m_folders.user / "lib.dat";
    for (int i = 0; i < 3; ++i) {
        std::string error;
        if (!SaveLibraryFile(target, "x", &error)) ReportLibraryWriteFailure(target, error);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(target.string()), std::string::npos);
    // A success clears the file's reported state, so the next failure adds line two.
    ReportLibraryWriteSuccess(target);
    ReportLibraryWriteFailure(target, "again");
    EXPECT_EQ(lines.size(), 2u);
    ReportLibraryWriteSuccess(target);

    // The libraries' own saves go the same way.
    CDatumLib datums(m_folders);
    // Two failed saves of the same datum file add just one line, taking the count from two to
    // three.
    TORVIN_DATUM d;
    d.name = "a";
    datums.AddAndSave(d);
    d.name = "b";
    datums.AddAndSave(d);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find("VestrelDatum.ini"), std::string::npos) << lines[2];
    ReportLibraryWriteSuccess(m_folders.SavePath(kDatumLibFileName));
    SetLibraryErrorSink(previous);
}

}  // namespace
