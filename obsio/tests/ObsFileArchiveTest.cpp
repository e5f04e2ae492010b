// The observation file's record in the project file (written from the
// documented layout byte by byte), its property-grid entries and edits,
// and its row in the observation list.
#include <gtest/gtest.h>

#include "platform/testing/ScratchFolder.h"

#include <cmath>
#include <sys/stat.h>

#include "core/Satellites.h"
#include "model/MyObjectSet.h"
#include "obsio/ObsFile.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "platform/Archive.h"
#include "platform/testing/TestData.h"
#include "platform/ui/MemoryListRows.h"
#include "platform/ui/MemoryPropertyGrid.h"

namespace fs = std::filesystem;
using obsfile_test::ByteWriter;
using obsfile_test::Ephemeris;
using obsfile_test::Record;
using obsfile_test::Stored;

namespace {

using obsfile_test::Load;

std::vector<uint8_t> Store(CObsFile& obs) {
    platform::Archive out;
    out.WriteObject(&obs);
    return out.Bytes();
}

TEST(ObsFileArchive, NewestSchemaIsWrittenByteForByteAsStored) {
    const Stored s;
    const std::vector<uint8_t> golden =
        Record(6, s, {Ephemeris(7, 1, 2138, 432000.0), Ephemeris(8, 0, 2138, 432000.0)});
    std::unique_ptr<CObsFile> obs = Load(golden);
    ASSERT_TRUE(obs);
    EXPECT_EQ(obs->GetName(), s.name);
    EXPECT_EQ(obs->GetReceiverId(), s.receiver);
    EXPECT_EQ(obs->GetMeasuredAntennaHeight(), s.measuredHeight);
    EXPECT_EQ(obs->GetInterval(), 30000);
    EXPECT_EQ(obs->GetAntennaHeightMethod(), 1);
    EXPECT_EQ(obs->GetAntennaType(), s.antennaType);
    EXPECT_TRUE(obs->IsKinematic());
    EXPECT_EQ(obs->GetEpochCount(), s.epochs);
    EXPECT_EQ(obs->GetBandCount(1), 1900);
    EXPECT_EQ(obs->GetFileType(), 2);
    EXPECT_EQ(obs->GetFrequencyClass(), 1);
    EXPECT_EQ(obs->GetFolder(), "/nonexistent/project/");
    EXPECT_EQ(obs->GetFileName(), "delf0010.21o");
    EXPECT_EQ(obs->GetHeaderCode(), 211);
    EXPECT_EQ(obs->GetMarkerName(), s.marker);
    EXPECT_EQ(obs->GetFirstSecond(), s.firstSecond);
    EXPECT_EQ(obs->GetPosition().H, s.position[2]);
    EXPECT_EQ(obs->GetAntennaHeight(), s.antennaHeight);
    EXPECT_EQ(obs->GetGlobalEphemerisFlag(), 1u);
    EXPECT_EQ(obs->GetStoredGlonassBias(), -50.5f);
    EXPECT_EQ(obs->GetGeoidUndulation(), 47.25) << "a stored undulation is the cache";
    EXPECT_EQ(obs->GetEphemerisCount(), 2);
    std::string nav;
    ASSERT_TRUE(obs->GetFirstNavFileName(&nav));
    EXPECT_EQ(nav, s.navFiles[0]);

    EXPECT_EQ(Store(*obs), golden);
}

class ObsFileOlderSchema : public ::testing::TestWithParam<int> {};

TEST_P(ObsFileOlderSchema, LacksOnlyTheLeadingItemsOfLaterSchemas) {
    const int schema = GetParam();
    const Stored s;
    std::unique_ptr<CObsFile> obs = Load(Record(schema, s));
    ASSERT_TRUE(obs);
    EXPECT_EQ(obs->GetEphemerisCount(), 0);
    EXPECT_EQ(obs->GetGlobalEphemerisFlag(), schema >= 5 ? 1u : 0u);
    EXPECT_EQ(obs->GetStoredGlonassBias(), schema >= 4 ? -50.5f : -71.94f);
    if (schema >= 3)
        EXPECT_EQ(obs->GetGeoidUndulation(), 47.25);
    else
        EXPECT_NE(obs->GetGeoidUndulation(), kGeoidNotComputed) << "computed from the built-in grid";
    // The items every schema shares are read in place.
    EXPECT_EQ(obs->GetMarkerName(), s.marker);
    EXPECT_EQ(obs->GetPosition().B, s.position[0]);
    EXPECT_EQ(obs->GetAntennaHeight(), s.antennaHeight);
    // A store always writes the newest schema.
    std::unique_ptr<CObsFile> again = Load(Store(*obs));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetMarkerName(), s.marker);
    EXPECT_EQ(again->GetStoredGlonassBias(), obs->GetStoredGlonassBias());
}

INSTANTIATE_TEST_SUITE_P(Schemas, ObsFileOlderSchema, ::testing::Values(1, 2, 3, 4, 5));

TEST(ObsFileArchive, ObservationFileSetReadsItsMembersAsObservationFiles) {
    RegisterObsFileClasses();
    CObsFileSet set;
    set.Add(Load(Record(6, Stored{})).release());
    platform::Archive out;
    out.WriteObject(&set);
    platform::Archive in(out.Bytes());
    std::unique_ptr<CObsFileSet> loaded = in.ReadObject<CObsFileSet>();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->GetCount(), 1);
    auto* obs = dynamic_cast<CObsFile*>(loaded->GetAt(0));
    ASSERT_NE(obs, nullptr);
    EXPECT_EQ(obs->GetObjectType(), kObjectTypeObsFile);
    EXPECT_EQ(obs->GetMarkerName(), "DELFT-16");
    EXPECT_EQ(in.BytesLeft(), 0u);
}

TEST(ObsFileArchive, StoredCodesOutsideTheirRangesReadAsDefaults) {
    Stored s;
    s.kind = 3;
    s.brand = 12;
    s.method = 5;
    s.intervalMs = 30000.9;
    std::unique_ptr<CObsFile> obs = Load(Record(6, s));
    ASSERT_TRUE(obs);
    EXPECT_FALSE(obs->IsKinematic()) << "occupation kind 3 reads as static";
    EXPECT_EQ(obs->GetReceiverBrand(), 0);
    EXPECT_EQ(obs->GetAntennaHeightMethod(), 0);
    EXPECT_EQ(obs->GetInterval(), 30000);
}

TEST(ObsFileArchive, FileThatIsGoneLeavesNoReaderAndReadsNothing) {
    std::unique_ptr<CObsFile> obs = Load(Record(6, Stored{}));
    ASSERT_TRUE(obs);
    EXPECT_FALSE(obs->HasReader());
    CEpoch e, next;
    EXPECT_FALSE(obs->ReadFirstEpoch(&e));
    EXPECT_FALSE(obs->ReadNextEpoch(&e));
    EXPECT_EQ(obs->StartPairWalk(0, &e, &next), kPairEndOfFile);
    obsfile_test::RecordingSolver solver;
    EXPECT_EQ(obs->LoadEphemerides(true, &solver), 0);
    EXPECT_FALSE(obs->CanConvertToRinex());
}

TEST(ObsFileArchive, StoredEphemeridesServeAndOnlyValidOnesAreSent) {
    std::unique_ptr<CObsFile> obs =
        Load(Record(6, Stored{}, {Ephemeris(7, 1, 2138, 433000.0), Ephemeris(8, 0, 2139, 0.0)}));
    ASSERT_TRUE(obs);
    obsfile_test::RecordingSolver solver;
    EXPECT_EQ(obs->LoadEphemerides(true, &solver), 2);
    ASSERT_EQ(solver.ephemerides.size(), 1u) << "the invalid record is kept but not sent";
    EXPECT_EQ(solver.ephemerides[0].satIndex, 7);
    EXPECT_EQ(obs->GetEphemerisCount(), 2);
    EXPECT_EQ(SatFrequencyTable::Instance().ReferenceWeek(), 2138);
    EXPECT_EQ(SatFrequencyTable::Instance().ReferenceSeconds(), 433000);
}

TEST(ObsFileArchive, WindowsPathSplitsIntoFolderAndName) {
    Stored s;
    s.path = "D:\\survey\\day1\\delf0010.21o";
    std::unique_ptr<CObsFile> obs = Load(Record(6, s));
    ASSERT_TRUE(obs);
    EXPECT_EQ(obs->GetFileName(), "delf0010.21o");
    EXPECT_EQ(obs->GetFolder(), "D:\\survey\\day1\\");
    EXPECT_EQ(obs->GetFileTitle(), "delf0010");
    EXPECT_FALSE(obs->HasReader());
    EXPECT_EQ(Store(*obs), Record(6, s)) << "the stored path is written back as it was";
}

TEST(ObsFileArchive, ReaderIsRecreatedFromTypeAndPath) {
    const fs::path path = vtest::TestDataFile("rinex/v2/delf0010.21o");
    VTEST_REQUIRE_DATA(path);
    Stored s;
    s.path = path.string();
    std::unique_ptr<CObsFile> obs = Load(Record(6, s));
    ASSERT_TRUE(obs);
    ASSERT_TRUE(obs->HasReader());
    CEpoch e;
    EXPECT_TRUE(obs->ReadFirstEpoch(&e));
    EXPECT_EQ(obs->GetFolder(), path.parent_path().string() + "/");
}

TEST(ObsFileArchive, BadRecordsAreRefusedWithAnArchiveError) {
    std::vector<uint8_t> bytes = Record(6, Stored{});
    bytes.resize(bytes.size() - 20);
    platform::Archive truncated(bytes);
    EXPECT_THROW(truncated.ReadObject<CObsFile>(), platform::ArchiveError);

    std::vector<uint8_t> future = Record(6, Stored{});
    future[2] = 7;  // the schema word of the class tag
    platform::Archive newer(future);
    EXPECT_THROW(newer.ReadObject<CObsFile>(), platform::ArchiveError);
}

// ---- properties pane ----

class RecordingDocument : public ObsFileDocument {
public:
    void RemoveStation(CObsFile* file) override { rebuilt.push_back(file); }
    std::vector<CObsFile*> rebuilt;
};

class ObsFileProperties : public ::testing::Test {
protected:
    void SetUp() override {
        obs = Load(Record(6, Stored{}));
        ASSERT_TRUE(obs);
        obs->SetDocument(&document);
        obs->FillPropertyGrid(&grid);
    }
    bool Edit(const std::string& group, const std::string& name, const std::string& text) {
        const std::optional<platform::GridProperty> edited = grid.Edit(grid.Find(group, name), text);
        EXPECT_TRUE(edited) << name << " is not editable to " << text;
        return edited && obs->OnPropertyChanged(*edited);
    }
    std::string Shown(const std::string& group, const std::string& name) const {
        return std::get<std::string>(grid.Property(grid.Find(group, name))->value);
    }
    std::unique_ptr<CObsFile> obs;
    RecordingDocument document;
    platform::MemoryPropertyGrid grid;
};

TEST_F(ObsFileProperties, GridShowsTheFourGroups) {
    EXPECT_EQ(grid.GroupNames(), (std::vector<std::string>{"常规", "接收机", "天线", "单点定位"}));
    const std::vector<platform::GridProperty> general = grid.PropertiesOf("常规");
    ASSERT_EQ(general.size(), 7u);
    EXPECT_EQ(general[0].dataId, kPropMarkerName);
    EXPECT_EQ(std::get<std::string>(general[1].value), "/nonexistent/project/");
    EXPECT_EQ(general[1].description, "观测文件路径");
    EXPECT_FALSE(general[1].editable);
    EXPECT_EQ(std::get<std::string>(general[4].value), "30000");
    EXPECT_EQ(std::get<std::string>(general[5].value), "动态");
    EXPECT_EQ(general[5].options, (std::vector<std::string>{"静态", "动态"}));
    EXPECT_EQ(general[6].name, "星历文件");
    EXPECT_EQ(std::get<std::string>(general[6].value), "/nonexistent/project/delf0010.21n");
    EXPECT_EQ(Shown("接收机", "Glonass CPB"), "-50.50");
    EXPECT_TRUE(grid.Property(grid.Find("接收机", "Glonass CPB"))->editable);
    EXPECT_EQ(Shown("天线", "天线相位中心高"), "0.0625");
    EXPECT_EQ(Shown("单点定位", "大地高"), "45.1230");
}

TEST_F(ObsFileProperties, BrandChangeShowsItsBiasAndKeepsTheStoredOne) {
    EXPECT_TRUE(Edit("接收机", "接收机类型", "Trimble"));
    EXPECT_EQ(obs->GetReceiverBrand(), 2);
    EXPECT_FLOAT_EQ(obs->GetGlonassBias(), 19.06f);
    EXPECT_EQ(obs->GetStoredGlonassBias(), -50.5f);
    EXPECT_EQ(Shown("接收机", "Glonass CPB"), "19.06");

    // A text that names no brand leaves the brand.
    platform::GridProperty unknown;
    unknown.dataId = kPropBrand;
    unknown.value = std::string("Nowhere");
    EXPECT_TRUE(obs->OnPropertyChanged(unknown));
    EXPECT_EQ(obs->GetReceiverBrand(), 2);

    EXPECT_TRUE(Edit("接收机", "接收机类型", "Unknown"));
    EXPECT_EQ(obs->GetReceiverBrand(), 0);
    EXPECT_EQ(Shown("接收机", "Glonass CPB"), "-50.50");
    platform::MemoryPropertyGrid refilled;
    obs->FillPropertyGrid(&refilled);
    EXPECT_TRUE(refilled.Property(refilled.Find("接收机", "Glonass CPB"))->editable);
}

TEST_F(ObsFileProperties, BiasByBrand) {
    const std::pair<const char*, float> cases[] = {{"Keldgnss", -71.94f}, {"Novatel", -71.94f}, {"Leica", -71.94f},
                                                   {"Topcon", 0.0f},      {"Javad", 0.0f},      {"Ashtect", 13.0f},
                                                   {"Septentrio", 153.0f}, {"Meridian", 0.0f}};
    for (const auto& [brand, bias] : cases) {
        EXPECT_TRUE(Edit("接收机", "接收机类型", brand));
        EXPECT_EQ(obs->GetGlonassBias(), bias) << brand;
    }
}

TEST_F(ObsFileProperties, MarkerRenameRebuildsTheProject) {
    EXPECT_FALSE(Edit("常规", "站点", "DELFT-16")) << "unchanged";
    EXPECT_TRUE(document.rebuilt.empty());
    EXPECT_TRUE(Edit("常规", "站点", "DELF"));
    EXPECT_EQ(obs->GetMarkerName(), "DELF");
    EXPECT_EQ(obs->GetNotifyCode(), kNotifyMarkerRenamed);
    EXPECT_EQ(obs->GetNotifyValue(), "DELFT-16");
    EXPECT_EQ(document.rebuilt, std::vector<CObsFile*>{obs.get()});
}

TEST_F(ObsFileProperties, KindChangeRebuildsOnlyWhenItChanges) {
    EXPECT_FALSE(Edit("常规", "类型", "动态"));
    EXPECT_TRUE(document.rebuilt.empty());
    EXPECT_TRUE(Edit("常规", "类型", "静态"));
    EXPECT_FALSE(obs->IsKinematic());
    EXPECT_EQ(document.rebuilt.size(), 1u);
}

TEST_F(ObsFileProperties, NumbersAndAnglesTakeFloatPrecision) {
    EXPECT_TRUE(Edit("天线", "天线相位中心高", "1.23456789"));
    EXPECT_EQ(obs->GetAntennaHeight(), static_cast<double>(1.23456789f));
    EXPECT_TRUE(Edit("单点定位", "大地高", "12.3456789"));
    EXPECT_EQ(obs->GetPosition().H, static_cast<double>(12.3456789f));
    // The shown angle texts read back to the same angle.
    const double latitude = obs->GetPosition().B;
    EXPECT_TRUE(Edit("单点定位", "WGS84纬度", Shown("单点定位", "WGS84纬度")));
    EXPECT_NEAR(obs->GetPosition().B, latitude, 1e-7);
    const double longitude = obs->GetPosition().L;
    EXPECT_TRUE(Edit("单点定位", "WGS84经度", Shown("单点定位", "WGS84经度")));
    EXPECT_NEAR(obs->GetPosition().L, longitude, 1e-7);
    EXPECT_TRUE(Edit("天线", "天线类型", "LEIAX1202"));
    EXPECT_EQ(obs->GetAntennaType(), "LEIAX1202");
}

TEST_F(ObsFileProperties, EmptyTextsAndOtherValueKindsChangeNothing) {
    platform::GridProperty p;
    for (uint32_t id : {kPropMarkerName, kPropAntennaType, kPropGlonassBias, kPropAntennaHeight, kPropHeight}) {
        p.dataId = id;
        p.value = std::string();
        EXPECT_FALSE(obs->OnPropertyChanged(p)) << id;
    }
    p.dataId = kPropAntennaHeight;
    p.value = 2.5;
    EXPECT_FALSE(obs->OnPropertyChanged(p));
    p.dataId = kPropNoChange;
    EXPECT_TRUE(obs->OnPropertyChanged(p));
    p.dataId = 12345;
    p.value = std::string("x");
    EXPECT_FALSE(obs->OnPropertyChanged(p));
    EXPECT_EQ(obs->GetMarkerName(), "DELFT-16");
    EXPECT_EQ(obs->GetAntennaHeight(), 0.0625);
}

// ---- observation list ----

TEST(ObsFileListRow, InsertsOnceThenRewrites) {
    Stored s;
    s.epochs = 0;
    std::unique_ptr<CObsFile> obs = Load(Record(6, s));
    ASSERT_TRUE(obs);
    platform::MemoryListRows rows(12);
    obs->FillListRow(nullptr, 0, &rows, false);
    ASSERT_EQ(rows.RowCount(), 1);
    EXPECT_EQ(rows.RowData(0), obs.get());
    const std::vector<std::string> texts = rows.Texts(0);
    EXPECT_EQ(texts[0], "1");
    EXPECT_EQ(texts[1], "delf0010.21o");
    EXPECT_EQ(texts[4], "") << "no epoch count below 1";
    EXPECT_EQ(texts[5], "2.11");
    EXPECT_EQ(texts[8], "45.1230");
    EXPECT_EQ(texts[9], "TPS ODYSSEY_E");
    EXPECT_EQ(texts[10], "0.0625");
    EXPECT_EQ(texts[11], "TRM29659.00");
    obs->FillListRow(nullptr, 0, &rows, true);
    EXPECT_EQ(rows.RowCount(), 1);
}

}  // namespace

// A shared project may name a pipe or a device: opening one would hang the
// load, so only a regular file is opened; anything else shows as missing.
TEST(ObsFileArchive, StoredPathOfAPipeOrAFolderIsMissingAndNotOpened) {
    const fs::path dir = vtest::TestScratchFolder("obsfifo");
    ASSERT_FALSE(dir.empty());
    const fs::path fifo = dir / "trap.05o";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& p : {fifo, dir, dir / "gone.05o"}) {
        Stored s;
        s.path = p.string();
        std::unique_ptr<CObsFile> obs = Load(Record(6, s));  // returns: the pipe was not opened
        ASSERT_TRUE(obs);
        EXPECT_TRUE(obs->IsFileMissing()) << p;
        EXPECT_FALSE(obs->HasReader());
        CEpoch e;
        EXPECT_FALSE(obs->ReadFirstEpoch(&e));
        CObsFile opened;
        EXPECT_LT(opened.OpenFile(p.string(), 2, false), 0) << p;
        EXPECT_TRUE(opened.IsFileMissing());
    }
    fs::remove_all(dir);
}

TEST(ObsFileArchive, AStoredRegularFileIsNotMissing) {
    const fs::path path = vtest::TestDataFile("rinex/v2/delf0010.21o");
    VTEST_REQUIRE_DATA(path);
    Stored s;
    s.path = path.string();
    std::unique_ptr<CObsFile> obs = Load(Record(6, s));
    ASSERT_TRUE(obs);
    EXPECT_FALSE(obs->IsFileMissing());
}
