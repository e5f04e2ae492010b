// The trajectory export worker on a real kinematic baseline: the Spirent
// static base and dynamic rover, solved, exported as CSV and KML into the
// project's "Report/Dynamic Baseline" folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "document/tests/ScenarioFixture.h"
#include "model/Baseline.h"
#include "obsio/ObsFile.h"
#include "platform/CairoCanvas.h"
#include "platform/MessageTarget.h"
#include "processing/BlProcessConfig.h"
#include "processing/ProcessingRoad.h"
#include "processing/RouteSolveController.h"
#include "processing/SolverNotify.h"
#include "processing/StaticSolverWrapper.h"

namespace fs = std::filesystem;

namespace {

using doctest::RecordingListener;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

class NavigationAndRowListener : public RecordingListener {
public:
    explicit NavigationAndRowListener(std::vector<std::string> nav) : m_nav(std::move(nav)) {}
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool& applyToAll) override {
        for (const std::string& n : m_nav) file.AddNavigationFile(n);
        applyToAll = true;
        return true;
    }
    int GetFocusedRow(int) override { return focusedRow; }
    int focusedRow = -1;

private:
    std::vector<std::string> m_nav;
};

// The processing dialog's protocol without a window: the kinematic road
// solves the baseline epoch by epoch.
class QuietView final : public RouteSolveView {
public:
    void SetProgressRange(int) override {}
    void SetProgressPos(int) override {}
    void SetLineText(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void EnableStopButton(bool) override {}
    void EnableCloseButton(bool) override {}
    void EndDialog(int result) override { ended = result; }
    void AddOutputMessage(const std::string&, int) override {}
    std::string AskLargeResultFile() override { return {}; }
    int ended = 0;
};

class SolveOnly final : public RouteSolveDocument {
public:
    explicit SolveOnly(StaticSolveRoad* road) : m_road(road) {}
    void SetModifiedFlag() override {}
    CVestrelDoc* GetDocument() override { return nullptr; }
    StaticSolveRoad* GetStaticRoad() override { return m_road; }
    void UpdateAllViews(int, CMyObject*) override {}
    void OnObjectChanged(CMyObject*, int, int) override {}

private:
    StaticSolveRoad* m_road;
};

void SolveKinematic(CBaseline& baseline, const CBlProcessConfig& settings) {
    CStaticSolverWrapper solver;
    ProcessingRoad road{settings, solver};
    QuietView view;
    SolveOnly document{&road};
    RouteSolveController controller{view, document};
    platform::QueuedMessageTarget target{[&controller](const platform::Message& m) -> intptr_t {
        return controller.OnSolverNotify(static_cast<int>(m.wParam), m.lParam);
    }};
    controller.SetMessageTarget(&target);
    controller.AddLine(&baseline);
    controller.Start();
    for (int i = 0; i < 100000 && !view.ended && !controller.IsFinished(); ++i)
        target.WaitAndProcess(std::chrono::milliseconds(50));
    controller.SetMessageTarget(nullptr);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The pixels of a 16-bit BMP as the writer stores them (5 bits a channel),
// top row first; empty when the file is not such a picture of that size.
std::vector<uint16_t> ReadBmp16(const fs::path& path, int width, int height) {
    const std::string bytes = ReadAll(path);
    const auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    const auto i32 = [&](size_t at) { return int32_t(uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16); };
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return {};
    if (i32(18) != width || i32(22) != height || u16(28) != 16) return {};
    const size_t offset = size_t(i32(10)), stride = (size_t(width) * 2 + 3) / 4 * 4;
    if (bytes.size() < offset + stride * size_t(height)) return {};
    std::vector<uint16_t> out(size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row)  // bottom-up rows
        for (int x = 0; x < width; ++x)
            out[size_t(height - 1 - row) * size_t(width) + size_t(x)] = u16(offset + size_t(row) * stride + size_t(x) * 2);
    return out;
}

// A colour as the 16-bit picture keeps it: the top five bits of each channel.
uint16_t Bmp16Of(platform::COLORREF c) {
    const unsigned r = c & 0xff, g = (c >> 8) & 0xff, b = (c >> 16) & 0xff;
    return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

int CountLines(const std::string& text) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line != "\r") ++n;
    return n;
}

TEST_F(ScenarioTest, AKinematicTrajectoryIsExportedAsCsvAndKml) {
    const fs::path dir = vtest::TestDataFile("kinematic/spirent_sim_noatmo_2023");
    VTEST_REQUIRE_DATA(dir / "Base-static_MO_Spirent.obs");
    CVestrelDoc doc;
    NavigationAndRowListener listener(
        {(dir / "RINEX_GN_Spirent.23N").string(), (dir / "RINEX_EN_Spirent.23L").string()});
    doc.SetListener(&listener);
    NewProject(doc, m_project / "kin.vtj");
    // The settings the simulation asks for: 1 Hz, GPS and Galileo, no atmosphere.
    CBlProcessConfig& solve = *doc.GetBlProcessConfig();
    solve.minDurationMin = 1;
    solve.sampleIntervalMs = 1000;
    solve.elevationMaskDeg = 10;
    solve.systemMask = kSystemBitGps | kSystemBitGalileo;
    solve.minEpochs = 5;
    solve.tropoModel = 0;
    solve.ionoModel = 0;
    RecordingProgress progress;
    doctest::ImportKinematicPair(doc, dir / "Base-static_MO_Spirent.obs", dir / "Rover-dynamic_MO_Spirent.obs",
                                 progress);
    ASSERT_EQ(doc.GetBaselineCount(), 1);
    auto* baseline = dynamic_cast<CBaseline*>(doc.GetBaseline(0));
    ASSERT_NE(baseline, nullptr);
    // Neither file names its navigation files: the set's are given to both.
    for (int i = 0; i < doc.GetObsFileCount(); ++i)
        if (!doc.GetObsFile(i)->HasNavigationFile())
            for (const char* nav : {"RINEX_GN_Spirent.23N", "RINEX_EN_Spirent.23L"})
                doc.GetObsFile(i)->AddNavigationFile((dir / nav).string());
    SolveKinematic(*baseline, solve);
    const int epochs = baseline->GetRecordCount();
    ASSERT_GT(epochs, 0);

    // Without a focused baseline the user is asked to choose one.
    m_messages.clear();
    doc.OnExportTrajectory(36, &progress);
    EXPECT_FALSE(doc.WaitForTrajectoryExport());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "请先选择基线.");
    // The worker opens the folder only with the windows there.
    doc.SetListener(nullptr);

    // The engine gives code solutions here, which the route view hides by
    // default: shown, every solved epoch is exported.
    doc.GetRouteViewSettings().showFloat = 1;
    doc.GetRouteViewSettings().showPseudorange = 1;
    const fs::path folder = m_project / "Report" / "Dynamic Baseline";
    TrajectoryOutputSettings settings = doc.GetTrajectoryOutputSettings();
    settings.outputMode = kOutputEpochs;
    settings.outputFormat = kFormatCsv;
    doc.SetTrajectoryOutputSettings(settings);
    RecordingProgress csvProgress;
    ASSERT_TRUE(doc.StartTrajectoryExport(baseline, &csvProgress));
    ASSERT_TRUE(doc.WaitForTrajectoryExport());
    EXPECT_TRUE(csvProgress.closed);
    const fs::path csv = doc.GetLastTrajectoryExportPath();
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.parent_path(), folder);
    EXPECT_EQ(csv.extension(), ".csv");
    EXPECT_EQ(CountLines(ReadAll(csv)), epochs + 1) << "a header and one line per epoch";

    settings.outputFormat = kFormatKml;
    doc.SetTrajectoryOutputSettings(settings);
    ASSERT_TRUE(doc.StartTrajectoryExport(baseline, &progress));
    ASSERT_TRUE(doc.WaitForTrajectoryExport());
    const fs::path kml = doc.GetLastTrajectoryExportPath();
    ASSERT_EQ(kml.extension(), ".kml");
    EXPECT_EQ(kml.parent_path(), folder);
    // An independent parser reads the file and counts the epoch placemarks
    // (the last placemark is the track line).
    const fs::path count = m_project / "placemarks.txt";
    const std::string command = "python3 -c \"import sys,xml.etree.ElementTree as E;"
                                "r=E.parse(sys.argv[1]).getroot();"
                                "print(sum(1 for e in r.iter() if e.tag.endswith('Placemark')))\" '" +
                                kml.string() + "' > '" + count.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "the KML parses as XML";
    EXPECT_EQ(std::stoi(ReadAll(count)), epochs + 1);

    // The HTML report's quality picture is the baseline's own quality plot:
    // the RMS curve of its fixed epochs on the scale, not a blank canvas.
    {
        settings.outputFormat = kFormatHtml;
        settings.columnMask |= 1u << kPartQuality;
        doc.SetTrajectoryOutputSettings(settings);
        ASSERT_TRUE(doc.StartTrajectoryExport(baseline, &progress));
        ASSERT_TRUE(doc.WaitForTrajectoryExport());
        const std::vector<uint16_t> picture = ReadBmp16(folder / (baseline->GetName() + "-Quality.bmp"), 1000, 300);
        ASSERT_EQ(picture.size(), 1000u * 300u);
        platform::CairoCanvas own(1000, 300);
        own.SetBkMode(platform::kTransparent);
        own.FillSolidRect({0, 0, 1000, 300}, platform::RGB(255, 255, 255));
        double pixelsPerSecond = 0.0;
        int startTime = 0;
        baseline->DrawQualityPlot(&own, {0, 0, 1000, 300}, 0, pixelsPerSecond, startTime);
        std::set<uint16_t> colours(picture.begin(), picture.end());
        EXPECT_GT(colours.size(), 1u) << "a drawn picture, not a blank one";
        const platform::PixelView expected = own.Pixels();
        int differing = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 1000; ++x)
                differing += picture[size_t(y) * 1000 + size_t(x)] != Bmp16Of(expected.At(x, y));
        EXPECT_EQ(differing, 0) << "the picture is the baseline's quality plot";
        settings.outputFormat = kFormatKml;
        doc.SetTrajectoryOutputSettings(settings);
    }

    // With the program's windows a KML track opens in the viewer chosen
    // under "Google Earth Setting" and stays the Google Earth command's
    // file; another format opens no viewer, even when its name holds "kml".
    {
        const fs::path bin = m_root / "bin";
        const fs::path opened = m_root / "opened.txt", viewed = m_root / "viewed.txt";
        WriteFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        const fs::path viewer = m_root / "viewer.sh";
        WriteFile(viewer, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + viewed.string() + "'\n");
        fs::permissions(viewer, fs::perms::owner_all);
        ASSERT_TRUE(doc.SetGoogleEarthPath(viewer.string()));
        // The desktop's opener of this test: first on the search path until the block ends.
        struct PathFirst {
            explicit PathFirst(const fs::path& bin) : old(std::getenv("PATH") ? std::getenv("PATH") : "") {
                ::setenv("PATH", (bin.string() + ":" + old).c_str(), 1);
            }
            ~PathFirst() { ::setenv("PATH", old.c_str(), 1); }
            std::string old;
        } pathFirst(bin);
        const std::string oldName = baseline->GetName();
        // However long a loaded machine takes to start them; only what
        // never comes fails.
        const auto waitUntil = [](const auto& done) {
            for (const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                 !done() && std::chrono::steady_clock::now() < limit;)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        const auto waitFor = [&](const fs::path& file, const std::string& text) {
            waitUntil([&] { return ReadAll(file).find(text) != std::string::npos; });
        };
        doc.SetListener(&listener);
        doc.SetLastKmlPath("");
        ASSERT_TRUE(doc.StartTrajectoryExport(baseline, &progress));
        // The Google Earth command may ask while the worker hands the path
        // over: it gets no path or the whole new one (under ThreadSanitizer,
        // without a race).
        while (doc.IsWorking()) {
            const std::string seen = doc.GetLastKmlPath();
            EXPECT_TRUE(seen.empty() || seen == kml.string()) << seen;
        }
        ASSERT_TRUE(doc.WaitForTrajectoryExport());
        waitFor(viewed, kml.string());
        EXPECT_EQ(ReadAll(viewed), kml.string() + "\n");
        EXPECT_EQ(doc.GetLastKmlPath(), kml.string());

        baseline->SetName("track-kml");
        settings.outputFormat = kFormatCsv;
        doc.SetTrajectoryOutputSettings(settings);
        ASSERT_TRUE(doc.StartTrajectoryExport(baseline, &progress));
        ASSERT_TRUE(doc.WaitForTrajectoryExport());
        const std::string named = doc.GetLastTrajectoryExportPath();
        ASSERT_NE(named.find("kml"), std::string::npos) << named;
        // The folder opens each time; wait for the second, then nothing else came.
        const auto folderOpenings = [&] {
            const std::string text = ReadAll(opened);
            return std::count(text.begin(), text.end(), '\n');
        };
        waitUntil([&] { return folderOpenings() >= 2; });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(ReadAll(viewed), kml.string() + "\n") << "no viewer for a CSV file";
        EXPECT_EQ(ReadAll(opened).find(named), std::string::npos) << ReadAll(opened);
        EXPECT_EQ(doc.GetLastKmlPath(), kml.string());

        doc.SetListener(nullptr);
        baseline->SetName(oldName);
        settings.outputFormat = kFormatKml;
        doc.SetTrajectoryOutputSettings(settings);
    }

    // A stop-and-go export of a baseline without collected points writes nothing.
    if (baseline->GetCollectPoints().GetPointCount() == 0) {
        settings.outputMode = kOutputStopAndGo;
        doc.SetTrajectoryOutputSettings(settings);
        m_messages.clear();
        ASSERT_TRUE(doc.StartTrajectoryExport(baseline, &progress));
        ASSERT_TRUE(doc.WaitForTrajectoryExport());
        EXPECT_TRUE(doc.GetLastTrajectoryExportPath().empty());
        ASSERT_FALSE(m_messages.empty());
        EXPECT_EQ(m_messages.back(), "未检测到PPK数据!");
    }

    // A folder that cannot be written into fails with the file named.
    settings.outputMode = kOutputEpochs;
    settings.outputFormat = kFormatCsv;
    doc.SetTrajectoryOutputSettings(settings);
    fs::remove_all(folder);
    { std::ofstream blocker(folder); }  // a file where the folder belongs
    m_messages.clear();
    ASSERT_TRUE(doc.StartTrajectoryExport(baseline, &progress));
    ASSERT_TRUE(doc.WaitForTrajectoryExport());
    EXPECT_TRUE(doc.GetLastTrajectoryExportPath().empty());
    ASSERT_FALSE(m_messages.empty());
    EXPECT_NE(m_messages.back().find("无效路径."), std::string::npos);
    EXPECT_NE(m_messages.back().find(csv.filename().string()), std::string::npos) << m_messages.back();
}

}  // namespace
