// RINEX observation files damaged in ways a user meets: a file cut short
// inside its last epoch record (a copy or download that stopped), and
// headers that declare no observation types at all.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "obsio/FileRinex.h"
#include "platform/testing/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

std::string H(const std::string& content, const std::string& label) {
    std::string line = content;
    line.resize(60, ' ');
    return line + label + "\n";
}

fs::path WriteFile(const std::string& name, const std::string& text) {
    const fs::path dir = vtest::TestScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

struct Read {
    int status = 0, count = 0;
    std::string note;
    std::vector<double> walked;  // second of week of each epoch the walk gives
};

Read ReadWhole(const fs::path& path) {
    std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
    Read r;
    if (!reader) return r;
    int code = 0, firstDay = 0, firstSecond = -1, lastSecond = -1, brand = 0;
    double antenna = 0.0, geoid = 0.0;
    BLH position;
    std::string receiver, antennaType, marker;
    r.status = reader->ReadHeaderInfo(&code, &firstDay, &firstSecond, &lastSecond, &r.count, &antenna, &geoid,
                                      &position, &brand, &receiver, &antennaType, &marker, nullptr);
    r.note = reader->GetReadNote();
    CEpoch e;
    for (bool ok = reader->ReadFirstEpoch(code, &e); ok; ok = reader->ReadNextEpoch(&e))
        r.walked.push_back(e.Record().secondOfWeek);
    return r;
}

// 2021-01-01 is day 5 of its GPS week.
constexpr double kDay5 = 5 * 86400.0;

const std::string kEpoch2Last = " 21  1  1  0  1  0.0000000  0  2G01G02";
const std::string kRinex2 =
    H("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE") + H("CUT", "MARKER NAME") +
    H("     4    C1    L1    L2    P2", "# / TYPES OF OBSERV") + H("", "END OF HEADER") +
    " 21  1  1  0  0  0.0000000  0  2G01G02\n"
    "  20000000.000   105000000.000    80000000.000    20000001.000\n"
    "  21000000.000   110000000.000    85000000.000    21000001.000\n"
    " 21  1  1  0  0 30.0000000  0  2G01G02\n"
    "  20000030.000   105000030.000    80000030.000    20000031.000\n"
    "  21000030.000   110000030.000    85000030.000    21000031.000\n" +
    kEpoch2Last + "\n"
    "  20000060.000   105000060.000    80000060.000    20000061.000\n"
    "  21000060.000   110000060.000    85000060.000    21000061.000\n";

const std::string kEpoch3Last = "> 2021 01 01 00 01  0.0000000  0  2";
const std::string kRinex3 =
    H("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE") + H("CUT", "MARKER NAME") +
    H("G    2 C1C L1C", "SYS / # / OBS TYPES") + H("", "END OF HEADER") +
    "> 2021 01 01 00 00  0.0000000  0  2\n"
    "G01  20000000.000   105000000.000\n"
    "G02  21000000.000   110000000.000\n"
    "> 2021 01 01 00 00 30.0000000  0  2\n"
    "G01  20000030.000   105000030.000\n"
    "G02  21000030.000   110000030.000\n" +
    kEpoch3Last + "\n"
    "G01  20000060.000   105000060.000\n"
    "G02  21000060.000   110000060.000\n";

// A file cut anywhere inside its last record loses that record, in the
// scan and the walk alike, and the reader says which record it was; cut at
// a record's end it is a shorter file and nothing is said.
TEST(RinexDamagedFiles, AFileCutInsideItsLastEpochDropsThatEpochAndSaysSo) {
    struct Case {
        const char* what;
        const std::string* text;
        const std::string* lastEpochLine;
        std::string lastLine;    // a line of the last record, by its start
        int keepOfLine;          // characters of that line kept (-1: with its line end)
        int epochs;
        bool noted;
    };
    const Case cases[] = {
        {"v2 whole", &kRinex2, &kEpoch2Last, "  21000060", -1, 3, false},
        {"v2 second satellite missing", &kRinex2, &kEpoch2Last, "  21000060", 0, 2, true},
        {"v2 inside the last line", &kRinex2, &kEpoch2Last, "  21000060", 40, 2, true},
        {"v2 last line without its end", &kRinex2, &kEpoch2Last, "  21000060", 62, 2, true},
        {"v2 inside the epoch line", &kRinex2, &kEpoch2Last, kEpoch2Last, 20, 2, true},
        {"v2 after the epoch line", &kRinex2, &kEpoch2Last, kEpoch2Last, -1, 2, true},
        {"v2 at a record's end", &kRinex2, &kEpoch2Last, kEpoch2Last, 0, 2, false},
        {"v3 whole", &kRinex3, &kEpoch3Last, "G02  21000060", -1, 3, false},
        {"v3 second satellite missing", &kRinex3, &kEpoch3Last, "G02  21000060", 0, 2, true},
        {"v3 inside the last line", &kRinex3, &kEpoch3Last, "G02  21000060", 20, 2, true},
        {"v3 inside the epoch line", &kRinex3, &kEpoch3Last, kEpoch3Last, 9, 2, true},
        {"v3 at a record's end", &kRinex3, &kEpoch3Last, kEpoch3Last, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t at = c.text->find(c.lastLine);
        ASSERT_NE(at, std::string::npos);
        const size_t end = c.keepOfLine < 0 ? c.text->find('\n', at) + 1 : at + static_cast<size_t>(c.keepOfLine);
        const fs::path path = WriteFile("cut.21O", c.text->substr(0, end));
        const Read r = ReadWhole(path);
        EXPECT_EQ(r.status, kHeaderNoNavigation);
        EXPECT_EQ(r.count, c.epochs);
        ASSERT_EQ(static_cast<int>(r.walked.size()), c.epochs);
        EXPECT_DOUBLE_EQ(r.walked.back(), kDay5 + 30 * (c.epochs - 1));
        if (c.noted) {
            const std::string shown = c.keepOfLine >= 0 && c.lastLine == *c.lastEpochLine
                                          ? c.lastEpochLine->substr(0, static_cast<size_t>(c.keepOfLine))
                                          : *c.lastEpochLine;
            EXPECT_EQ(r.note, kCutEpochText + shown.substr(shown.find_first_not_of(' ')));
        } else {
            EXPECT_EQ(r.note, "");
        }
    }
}

// A header that declares no observation type (or fewer than none) is
// refused when it is read, and the refusal names the line.
TEST(RinexDamagedFiles, HeadersDeclaringNoObservationTypesAreRefusedWithTheLine) {
    struct Case {
        const char* what;
        std::string from, to;  // the types line of the file, and what it becomes
        int status;
    };
    const std::string types2 = H("     4    C1    L1    L2    P2", "# / TYPES OF OBSERV");
    const std::string types3 = H("G    2 C1C L1C", "SYS / # / OBS TYPES");
    const Case cases[] = {
        {"v2 four", types2, types2, kHeaderNoNavigation},
        {"v2 none", types2, H("     0", "# / TYPES OF OBSERV"), kHeaderInvalid},
        {"v2 negative", types2, H("    -4    C1    L1    L2    P2", "# / TYPES OF OBSERV"), kHeaderInvalid},
        {"v2 blank count", types2, H("          C1    L1    L2    P2", "# / TYPES OF OBSERV"), kHeaderInvalid},
        {"v3 none", types3, H("G    0", "SYS / # / OBS TYPES"), kHeaderInvalid},
        {"v3 negative", types3, H("G   -2 C1C L1C", "SYS / # / OBS TYPES"), kHeaderInvalid},
        {"v3 a second system without types", types3,
         types3 + H("R    0", "SYS / # / OBS TYPES"), kHeaderInvalid},
        // A system the reader never reads cannot spoil the file's epochs.
        {"v3 unread system", types3, types3 + H("J    0", "SYS / # / OBS TYPES"), kHeaderNoNavigation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.from == types2 ? kRinex2 : kRinex3;
        text.replace(text.find(c.from), c.from.size(), c.to);
        const Read r = ReadWhole(WriteFile("types.21O", text));
        EXPECT_EQ(r.status, c.status);
        if (c.status == kHeaderInvalid) {
            // The refused line is the last of the replacement, without its line end.
            const size_t start = c.to.rfind('\n', c.to.size() - 2);
            const std::string refused = c.to.substr(start == std::string::npos ? 0 : start + 1);
            EXPECT_EQ(r.note, kBadTypeCountText + refused.substr(0, refused.size() - 1)) << r.note;
            EXPECT_TRUE(r.walked.empty());
        } else {
            EXPECT_EQ(r.note, "");
            EXPECT_EQ(r.count, 3);
        }
    }
}

}  // namespace
