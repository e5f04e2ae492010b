// The observation file's record in the project file (written from the
// documented layout byte by byte), its property-grid entries and edits,
// and its row in the observation list.
#include <gtest/gtest.h>

#include <cmath>

#include "obsio/ObsFile.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "platform/Archive.h"
#include "platform/testing/TestData.h"
#include "platform/ui/MemoryListRows.h"
#include "platform/ui/MemoryPropertyGrid.h"

namespace fs = std::filesystem;
using obsfile_test::ByteWriter;

namespace {

// The kept fields of one stored observation file.
struct Stored {
    std::string name = "delf0010.21o";
    std::string receiver = "TPS ODYSSEY_E";
    double measuredHeight = 0.05;
    double intervalMs = 30000.0;
    uint32_t method = 1;
    std::string antennaType = "TRM29659.00";
    uint32_t kind = 2;
    uint32_t brand = 0;
    int32_t epochs = 105;
    int32_t bands[3] = {2000, 1900, 0};
    uint32_t fileType = 2;
    uint32_t frequencyClass = 1;
    std::string path = "/nonexistent/project/delf0010.21o";
    uint32_t headerCode = 211;
    std::string marker = "DELFT-16";
    int32_t firstDay = 14977;
    int32_t firstSecond = 432000;
    int32_t lastSecond = 435120;
    double position[3] = {0.9073367, 0.0765805, 45.123};
    double antennaHeight = 0.0625;
    std::vector<std::string> navFiles = {"/nonexistent/project/delf0010.21n"};
};

// Items 7-40 of the record, as the project file lays them out.
void WriteBody(ByteWriter& w, const Stored& s) {
    w.Str(s.name).U32(0).Str(s.receiver).F64(s.measuredHeight).F64(s.intervalMs).F64(0.0).U32(s.method);
    w.Str(s.antennaType).U32(1).U32(s.kind).Str("");
    for (uint32_t v : {0u, 1u, 0u, 1u, 1u}) w.U32(v);
    w.U32(0).Str("").U32(s.brand).I32(s.epochs).I32(s.bands[0]).I32(s.bands[1]).I32(s.bands[2]);
    w.F64(0).F64(0).F64(0).U32(s.fileType).U32(0).U32(0).U32(s.frequencyClass).Str("").U32(1);
    w.Str(s.path).U32(s.headerCode).Str(s.marker).Str("");
    w.I32(s.firstDay).I32(s.firstSecond).I32(s.lastSecond);
    w.F64(s.position[0]).F64(s.position[1]).F64(s.position[2]).F64(s.antennaHeight);
    w.Put<uint16_t>(0).Put<uint16_t>(0);
    w.Count(static_cast<uint16_t>(s.navFiles.size()));
    for (const std::string& n : s.navFiles) w.Str(n);
    w.Count(0);  // satellites
    w.Count(0);  // collected points
    w.Count(0);  // antenna set-ups
}

tag_ServerEphemeris Ephemeris(int sat, uint8_t valid, int week, double toe) {
    tag_ServerEphemeris e{};
    e.satIndex = static_cast<decltype(e.satIndex)>(sat);
    e.valid = valid;
    e.week = static_cast<decltype(e.week)>(week);
    e.toe = toe;
    return e;
}

// A whole record of the given schema: class tag, the schema's leading
// items, then items 7-40.
std::vector<uint8_t> Record(int schema, const Stored& s, const std::vector<tag_ServerEphemeris>& eph = {}) {
    ByteWriter w;
    w.ClassTag("CObsFile", static_cast<uint16_t>(schema));
    if (schema >= 6) {
        w.Count(static_cast<uint16_t>(eph.size()));
        for (const tag_ServerEphemeris& e : eph) w.Raw(&e, sizeof e);
        w.Count(0);
    }
    if (schema >= 5) w.U32(1);
    if (schema >= 4) w.Put<float>(-50.5f);
    if (schema >= 3) w.F64(47.25);
    if (schema >= 2) w.Put<uint8_t>(0);
    WriteBody(w, s);
    return w.bytes;
}

std::unique_ptr<CObsFile> Load(const std::vector<uint8_t>& bytes) {
    RegisterObsFileClasses();
    platform::Archive in(bytes);
    std::unique_ptr<CObsFile> obs = in.ReadObject<CObsFile>();
    EXPECT_EQ(in.BytesLeft(), 0u);
    return obs;
}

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
