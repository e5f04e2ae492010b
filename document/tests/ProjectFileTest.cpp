// The project file with a real project (the GEONET static pair): saved,
// reopened and saved again byte for byte; older versions read with their
// missing values at the defaults; newer versions and damaged files refused
// with the open project left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>

#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "document/tests/LibraryTestSupport.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "obsio/ObsFile.h"
#include "platform/Archive.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Offsets of the document's values in a file of the current version: the
// version, the 80-byte route view block, then the report and RINEX values.
constexpr size_t kReportTypeAt = 84;
constexpr size_t kHeightTypeAt = 96;
constexpr size_t kConfidenceAt = 116;
constexpr size_t kObjectsAt = 120;
// The configuration record is stored first among the objects; with this
// project's empty name, template and folder its save time lands here.
constexpr size_t kSavedTimeAt = 251;

int64_t GetInt64(const Bytes& b, size_t at) {
    int64_t v = 0;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

void PutInt(Bytes& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

class ProjectFileTest : public LibraryFolderTest {
protected:
    void SetUp() override {
        LibraryFolderTest::SetUp();
        if (!doctest::FillWithPair(m_doc)) GTEST_SKIP() << "GEONET pair not found";
        m_doc.SetRinexOptions(5, 2, 0x0F0);
        m_path = (m_root / "pair.vtj").string();
        m_saveStarted = std::time(nullptr);
        ASSERT_TRUE(m_doc.SaveProjectFile(m_path));
        const std::string saved = ReadFile(m_path);
        m_bytes = Bytes(saved.begin(), saved.end());
    }

    bool OpenBytes(CVestrelDoc& doc, const Bytes& bytes) {
        const auto path = m_root / "edited.vtj";
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return doc.OpenProjectFile(path.string());
    }

    CVestrelDoc m_doc;
    std::string m_path;
    Bytes m_bytes;
    std::time_t m_saveStarted = 0;
};

TEST_F(ProjectFileTest, ReopenedProjectIsLinkedAndSavesToTheSameBytes) {
    EXPECT_FALSE(m_doc.IsModified());
    int32_t version = 0;
    std::memcpy(&version, m_bytes.data(), 4);
    EXPECT_EQ(version, 1004);

    CVestrelDoc reopened;
    ASSERT_TRUE(reopened.OpenProjectFile(m_path));
    ASSERT_EQ(reopened.GetObsFileCount(), 2);
    ASSERT_EQ(reopened.GetStationCount(), 2);
    ASSERT_EQ(reopened.GetVectorCount(), 1);
    ASSERT_NE(reopened.GetGeodetic(), nullptr);
    // The links the file keeps as names are made again.
    CVector* vector = reopened.GetVector(0);
    EXPECT_EQ(vector->GetStartFile(), static_cast<LineEndFile*>(reopened.FindObsFileByName("07590920.05o")));
    EXPECT_EQ(vector->GetEndFile(), static_cast<LineEndFile*>(reopened.FindObsFileByName("30400920.05o")));
    for (int i = 0; i < 2; ++i) {
        CObsFile* file = reopened.GetObsFile(i);
        ASSERT_NE(file->GetStation(), nullptr);
        EXPECT_EQ(file->GetStation()->GetName(), file->GetMarkerName());
        EXPECT_EQ(file->GetStation()->GetObsFile(), static_cast<StationFile*>(file));
    }
    int32_t rinexVersion = 0, interval = 0;
    uint32_t mask = 0;
    reopened.GetRinexOptions(rinexVersion, interval, mask);
    EXPECT_EQ(rinexVersion, 5);
    EXPECT_EQ(interval, 2);
    EXPECT_EQ(mask, 0x0F0u);

    // Each save stamps its own time into the configuration record; a save
    // in a later second differs from the first in those eight bytes alone.
    const int64_t firstSaved = GetInt64(m_bytes, kSavedTimeAt);
    EXPECT_EQ(firstSaved, m_doc.GetConfig()->GetSavedTime());
    EXPECT_GE(firstSaved, m_saveStarted);
    EXPECT_EQ(reopened.GetConfig()->GetSavedTime(), firstSaved) << "a reopened project carries the stored time";

    const auto again = m_root / "again.vtj";
    ASSERT_TRUE(reopened.SaveProjectFile(again.string()));
    const std::string saved = ReadFile(again);
    Bytes secondBytes(saved.begin(), saved.end());
    ASSERT_EQ(secondBytes.size(), m_bytes.size());
    const int64_t secondSaved = GetInt64(secondBytes, kSavedTimeAt);
    EXPECT_EQ(secondSaved, reopened.GetConfig()->GetSavedTime());
    EXPECT_GE(secondSaved, firstSaved);
    EXPECT_LE(secondSaved, std::time(nullptr));
    std::memcpy(secondBytes.data() + kSavedTimeAt, &firstSaved, 8);
    const auto differ = std::mismatch(secondBytes.begin(), secondBytes.end(), m_bytes.begin());
    EXPECT_EQ(differ.first, secondBytes.end())
        << "the second save differs beyond its save time, first at byte " << (differ.first - secondBytes.begin());
}

// Older files lack leading values; what they carry is read, the rest keeps
// its default. The edits of the current file below make each older form.
TEST_F(ProjectFileTest, OlderVersionsReadWithTheirMissingValuesAtDefaults) {
    Bytes current = m_bytes;
    PutInt(current, kReportTypeAt, 2);
    PutInt(current, kConfidenceAt, 2);
    const auto older = [&](int32_t version, size_t dropFrom, size_t dropTo) {
        Bytes b = current;
        b.erase(b.begin() + static_cast<long>(dropFrom), b.begin() + static_cast<long>(dropTo));
        PutInt(b, 0, version);
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t reportType, confidence, rinexVersion;
    };
    const Case cases[] = {
        {"1004", current, 2, 2, 5},
        {"1003", older(1003, 0, 0), 2, 2, 5},
        {"1002 without the height type", older(1002, kHeightTypeAt, kHeightTypeAt + 4), 2, 2, 5},
        {"1001 with the confidence level alone", older(1001, 4, kConfidenceAt), 0, 2, 3},
        {"1000, the objects alone", older(1000, 4, kObjectsAt), 0, 1, 3},
        {"999", older(999, 4, kObjectsAt), 0, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVestrelDoc doc;
        ASSERT_TRUE(OpenBytes(doc, c.bytes));
        EXPECT_EQ(doc.GetOutputMode(), c.reportType);
        EXPECT_EQ(doc.GetConfidenceLevel(), c.confidence);
        int32_t v = 0, i = 0;
        uint32_t m = 0;
        doc.GetRinexOptions(v, i, m);
        EXPECT_EQ(v, c.rinexVersion);
        EXPECT_EQ(doc.GetVectorCount(), 1);
        EXPECT_EQ(doc.GetVector(0)->GetStartFile() != nullptr, true);
    }
}

TEST_F(ProjectFileTest, ANewerVersionIsRefusedWithItsMessageAndChangesNothing) {
    CVestrelDoc doc;
    ASSERT_TRUE(doc.OpenProjectFile(m_path));
    CObsFile* before = doc.GetObsFile(0);
    Bytes newer = m_bytes;
    PutInt(newer, 0, 1005);
    m_messages.clear();
    EXPECT_FALSE(OpenBytes(doc, newer));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "您打开的是新版本文件，请升级您的应用软件!");
    EXPECT_EQ(doc.GetObsFile(0), before);
    EXPECT_EQ(doc.GetFileVersion(), 1004);
}

// A file of another kind named ".vtj" is no project of a newer program: its
// first four bytes are no version number. It is refused as not a project
// (or damaged), and the open project stays.
TEST_F(ProjectFileTest, AFileThatIsNoProjectIsRefusedAsSuchNotAsNewer) {
    CVestrelDoc doc;
    ASSERT_TRUE(doc.OpenProjectFile(m_path));
    CObsFile* before = doc.GetObsFile(0);
    const std::string rinex = ReadFile(doctest::PairFile("07590920.05o"));
    ASSERT_GT(rinex.size(), 1000u);
    Bytes random(4096);
    uint32_t state = 12345;
    for (uint8_t& b : random) b = uint8_t((state = state * 1103515245u + 12345u) >> 24);
    Bytes versionTooLarge = m_bytes;
    PutInt(versionTooLarge, 0, 10000);
    const std::pair<const char*, Bytes> cases[] = {
        {"a RINEX text", Bytes(rinex.begin(), rinex.end())},
        {"random bytes", random},
        {"a version number of five digits", versionTooLarge},
        {"a negative version", [&] { Bytes b = m_bytes; PutInt(b, 0, -7); b.resize(300); return b; }()},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        m_messages.clear();
        EXPECT_FALSE(OpenBytes(doc, bytes));
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_NE(m_messages[0].find("不是Vestrel项目文件，或文件已损坏"), std::string::npos) << m_messages[0];
        EXPECT_NE(m_messages[0].find("edited.vtj"), std::string::npos) << m_messages[0];
        EXPECT_EQ(doc.GetObsFile(0), before);
    }
    // The largest four-digit number is still a newer program's version.
    Bytes newest = m_bytes;
    PutInt(newest, 0, 9999);
    m_messages.clear();
    EXPECT_FALSE(OpenBytes(doc, newest));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "您打开的是新版本文件，请升级您的应用软件!");
}

// A FIFO, a link to an endless device and a sparse file of 2 GB under a
// project's name are refused at once with the reason; the open project stays.
TEST_F(ProjectFileTest, SpecialFilesAreRefusedAtOnceWithTheReason) {
    CVestrelDoc doc;
    ASSERT_TRUE(doc.OpenProjectFile(m_path));
    CObsFile* before = doc.GetObsFile(0);
    const fs::path fifo = m_root / "fifo.vtj", zero = m_root / "zero.vtj", huge = m_root / "huge.vtj";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", zero);
    WriteFile(huge, std::string(m_bytes.begin(), m_bytes.end()));
    fs::resize_file(huge, std::uintmax_t{2} << 30);
    const std::pair<fs::path, const char*> cases[] = {
        {fifo, "不是普通文件"}, {zero, "不是普通文件"}, {huge, "2147483648 字节"}};
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path.string());
        m_messages.clear();
        EXPECT_FALSE(doc.OpenProjectFile(path.string()));
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_NE(m_messages[0].find("无法读取项目文件"), std::string::npos) << m_messages[0];
        EXPECT_NE(m_messages[0].find(reason), std::string::npos) << m_messages[0];
        EXPECT_EQ(doc.GetObsFile(0), before);
    }
}

TEST_F(ProjectFileTest, ADamagedFileIsRefusedAndTheOpenProjectStays) {
    CVestrelDoc doc;
    ASSERT_TRUE(doc.OpenProjectFile(m_path));
    CObsFile* file = doc.GetObsFile(0);
    CVector* vector = doc.GetVector(0);
    const size_t n = m_bytes.size();
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes foreign = m_bytes;
    // The configuration's class name becomes one no program registers.
    const std::string configName = "CVestrelConfig";
    const auto at = std::search(foreign.begin(), foreign.end(), configName.begin(), configName.end());
    ASSERT_NE(at, foreign.end());
    *at = 'X';
    const Case cases[] = {
        {"empty", {}},
        {"version only", Bytes(m_bytes.begin(), m_bytes.begin() + 4)},
        {"cut in the settings", Bytes(m_bytes.begin(), m_bytes.begin() + 60)},
        {"cut in the objects", Bytes(m_bytes.begin(), m_bytes.begin() + static_cast<long>(n / 2))},
        {"cut before the tail", Bytes(m_bytes.begin(), m_bytes.end() - 2)},
        {"unknown class", foreign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(OpenBytes(doc, c.bytes));
        EXPECT_EQ(doc.GetObsFileCount(), 2);
        EXPECT_EQ(doc.GetObsFile(0), file);
        EXPECT_EQ(doc.GetVector(0), vector);
        EXPECT_EQ(vector->GetStartFile(), static_cast<LineEndFile*>(doc.FindObsFileByName("07590920.05o")));
    }
    EXPECT_FALSE(doc.OpenProjectFile((m_root / "missing.vtj").string()));
    EXPECT_EQ(doc.GetObsFile(0), file);
}

TEST_F(ProjectFileTest, LinesWhoseFilesAreGoneGoToTheUndoList) {
    // Drop the second observation file from the project before saving.
    CVestrelDoc doc;
    ASSERT_TRUE(doc.OpenProjectFile(m_path));
    CObsFile* gone = doc.FindObsFileByName("30400920.05o");
    // The vector keeps the path of the file as its end; its live ends must
    // not dangle meanwhile.
    doc.GetVector(0)->SetEnds(doc.FindObsFileByName("07590920.05o"), doc.FindObsFileByName("07590920.05o"));
    doc.GetStationSet()->RemoveAt(doc.FindStationIndex(gone->GetMarkerName()), true);
    doc.GetObsFileSet()->RemoveAt(doc.GetObsFileSet()->IndexOf(gone), true);
    const auto path = m_root / "one-file.vtj";
    ASSERT_TRUE(doc.SaveProjectFile(path.string()));
    CVestrelDoc reopened;
    ASSERT_TRUE(reopened.OpenProjectFile(path.string()));
    EXPECT_EQ(reopened.GetObsFileCount(), 1);
    EXPECT_EQ(reopened.GetVectorCount(), 0);
    ASSERT_EQ(reopened.GetRemovedList().size(), 1u);
}

}  // namespace
