// Averaged single-point coordinates of a real GEONET hour against RTKLIB's
// single solution, and the exports read back by independent parsers.
#include "tools/AverageCoordinates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "obsio/ObsFile.h"
#include "platform/Text.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "platform/Programs.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/TestData.h"
#include "processing/BlProcessConfig.h"
#include "processing/StaticSolverWrapper.h"
#include "reports/tests/ReportTestSupport.h"

namespace fs = std::filesystem;

namespace {

class ConfigSettings : public SolveSettings {
public:
    void FillSolveInfo(tagSOLVEINFO* info, int kind) const override { config.FillSolveInfo(*info, kind == 1); }
    CBlProcessConfig config;
};

int Shell(const std::string& command, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-c", command};
    all.insert(all.end(), args.begin(), args.end());
    return platform::StartProgram("sh", all, true).exitCode;
}

// The mean ECEF position of rnx2rtkp's single point solutions, with the
// broadcast ionosphere and Saastamoinen troposphere as a single point
// position applies them.
bool RtklibSingleMean(const fs::path& obs, const fs::path& nav, const fs::path& out, XYZ& mean) {
    const fs::path conf = out.parent_path() / "single.conf";
    std::ofstream(conf) << "pos1-posmode=single\npos1-ionoopt=brdc\npos1-tropopt=saas\npos1-elmask=10\n";
    if (Shell("rnx2rtkp -k \"$3\" -e -o \"$2\" \"$0\" \"$1\" 2>/dev/null",
              {obs.string(), nav.string(), out.string(), conf.string()}) != 0)
        return false;
    std::ifstream in(out);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '%') continue;
        std::istringstream f(line);
        std::string date, time;
        double x, y, z;
        if (!(f >> date >> time >> x >> y >> z)) continue;
        mean.X += x, mean.Y += y, mean.Z += z;
        ++n;
    }
    if (n == 0) return false;
    mean.X /= n, mean.Y /= n, mean.Z /= n;
    return true;
}

TEST(AverageCoordinatesGeonet, MeanNearRtklibAndExportsParse) {
    const fs::path folder = vtest::TestDataFile("static/geonet_0759_3040_2005");
    const fs::path obs = folder / "07590920.05o", nav = folder / "07590920.05n";
    VTEST_REQUIRE_DATA(obs);
    const fs::path scratch = vtest::TestScratchFolder("average_coordinates");
    XYZ reference;
    ASSERT_TRUE(RtklibSingleMean(obs, nav, scratch / "rtklib.pos", reference)) << "rnx2rtkp is needed";

    CObsFile file;
    ASSERT_TRUE(obsfile_test::Opened(file.OpenFile(obs.string(), kReaderRinex, false)));
    file.ScanEpochs();
    ASSERT_TRUE(file.AddNavigationFile(nav.string()));
    CStaticSolverWrapper solver;
    ConfigSettings settings;
    CAverageCoordinates average;
    bool ended = false;
    platform::QueuedMessageTarget page([&](const platform::Message& m) -> intptr_t {
        ended = ended || m.code == kMsgAverageDone;
        return 0;
    });
    ASSERT_TRUE(average.Start(file, settings, &solver, page));
    EXPECT_FALSE(average.Start(file, settings, &solver, page));  // one run at a time
    std::string error;
    while (!ended) {
        // Exports wait for the run: the epochs are still growing.
        if (average.IsRunning()) {
            EXPECT_FALSE(average.ExportEpochs((scratch / "early.csv").string(), error));
        }
        page.WaitAndProcess(std::chrono::milliseconds(20));
    }
    average.Wait();
    const AverageSnapshot s = average.Snapshot();
    ASSERT_GT(s.epochs.size(), 100u);
    const double d = std::sqrt((s.mean.X - reference.X) * (s.mean.X - reference.X) +
                               (s.mean.Y - reference.Y) * (s.mean.Y - reference.Y) +
                               (s.mean.Z - reference.Z) * (s.mean.Z - reference.Z));
    EXPECT_LT(d, 5.0);
    EXPECT_FALSE(fs::exists(scratch / "early.csv"));

    // CSV: the header and one line per epoch, the first numbered 0 at rest.
    ASSERT_TRUE(average.ExportEpochs((scratch / "epochs.csv").string(), error)) << error;
    const std::string csv = reporttest::ReadAll(scratch / "epochs.csv");
    EXPECT_EQ(csv.rfind("No., UTC date, UTC time, BeiJing date, BeiJing time, Marker, Solution, rms", 0), 0u);
    EXPECT_EQ(Shell("python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1]))); "
                  "assert len(r)==int(sys.argv[2])+1; assert r[1][0]=='0'; "
                  "assert all(float(v)==0 for v in r[1][16:20]); assert all(len(x)==25 for x in r[1:])\" \"$0\" \"$1\"",
                  {(scratch / "epochs.csv").string(), std::to_string(s.epochs.size())}),
              0);
    // A lower-case ".gga" still writes GGA sentences.
    ASSERT_TRUE(average.ExportEpochs((scratch / "epochs.gga").string(), error)) << error;
    const std::string gga = reporttest::ReadAll(scratch / "epochs.gga");
    EXPECT_EQ(gga.rfind("$GPGGA,", 0), 0u);
    int sentences = 0;
    for (size_t at = gga.find("$GPGGA"); at != std::string::npos; at = gga.find("$GPGGA", at + 1)) ++sentences;
    EXPECT_EQ(sentences, static_cast<int>(s.epochs.size()));

    // KML: the marker name stays one file-name component inside the project folder.
    const std::string kml = average.ExportKml(scratch.string(), "proj", "../../evil/name", error);
    ASSERT_FALSE(kml.empty()) << error;
    EXPECT_EQ(fs::path(kml).parent_path(), scratch);
    EXPECT_EQ(Shell("python3 -c \"import sys,xml.etree.ElementTree as E; t=E.parse(sys.argv[1]); "
                  "n='{http://www.opengis.net/kml/2.2}'; "
                  "assert len(t.getroot().findall('.//'+n+'Point'))==int(sys.argv[2])\" \"$0\" \"$1\"",
                  {kml, std::to_string(s.epochs.size())}),
              0);
}

TEST(AverageCoordinatesCsv, UtcAndBeijingTimesCrossTheWeek) {
    AverageSnapshot s;
    AveragedEpoch e;
    e.gpsWeek = 2000;
    e.secondOfWeek = 10.0;  // 18 leap seconds: 8 s before the end of week 1999
    e.markerXyz = XYZ(-3957199.0, 3310199.0, 3737711.0);
    s.epochs.push_back(e);
    e.secondOfWeek = 604800 - 28800 + 18;  // Beijing time lands on second 604800
    s.epochs.push_back(e);
    std::istringstream lines(CAverageCoordinates::CsvText(s));
    std::string header, first, second;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_NE(first.find(", 23:59:52.000, "), std::string::npos) << first;
    EXPECT_EQ(first.rfind("0, 2018-05-05, 23:59:52.000, 2018-05-06, 07:59:52.000, ", 0), 0u) << first;
    // Exactly 604800 stays in its week: 00:00 of the following day.
    EXPECT_NE(second.find(", 00:00:00.000, "), std::string::npos) << second;
}

// A file name as long as the folder takes (255 bytes, in Latin letters or
// in three-byte Chinese characters) still exports: the file is written
// aside under a name shortened to fit and renamed into place, where the
// aside name ".<name>.part" was too long to create.
TEST(AverageCoordinatesExport, ANameAsLongAsTheFolderTakesStillExports) {
    const fs::path scratch = vtest::TestScratchFolder("average_long_name");
    std::string chinese;
    for (int i = 0; i < 83; ++i) chinese += "测";
    for (const std::string& name : {std::string(251, 'a') + ".csv", chinese + "ab.gga"}) {
        ASSERT_EQ(name.size(), 255u);
        CAverageCoordinates average;
        std::string error;
        ASSERT_TRUE(average.ExportEpochs((scratch / name).string(), error)) << error;
        EXPECT_TRUE(fs::is_regular_file(scratch / name));
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(scratch)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2) << "no aside file is left";
}

TEST(AverageCoordinatesKml, NoEpochStillParses) {
    const fs::path scratch = vtest::TestScratchFolder("average_kml_empty");
    const fs::path path = scratch / "empty.kml";
    std::ofstream(path) << CAverageCoordinates::KmlText(AverageSnapshot{});
    EXPECT_EQ(Shell("python3 -c \"import sys,xml.etree.ElementTree as E; E.parse(sys.argv[1])\" \"$0\"", {path.string()}),
              0);
}

}  // namespace
