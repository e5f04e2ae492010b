// What the tests of whole kinematic runs share: a route-solve view and
// document that only let the run go on, and the real 1 m GPS+GLONASS pair
// with its independent static answer.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "model/Baseline.h"
#include "model/VestrelConfig.h"
#include "obsio/FileGNSS.h"
#include "obsio/ObsFile.h"
#include "platform/MessageTarget.h"
#include "platform/testing/TestData.h"
#include "processing/BlProcessConfig.h"
#include "processing/ProcessingRoad.h"
#include "processing/RouteSolveController.h"
#include "processing/StaticSolverWrapper.h"

namespace ptest {

// A view that shows nothing and remembers how the dialog ended and the
// run's output lines.
class QuietView : public RouteSolveView {
public:
    void SetProgressRange(int) override {}
    void SetProgressPos(int) override {}
    void SetLineText(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void EnableStopButton(bool) override {}
    void EnableCloseButton(bool) override {}
    void EndDialog(int result) override { ended = result; }
    void AddOutputMessage(const std::string& text, int) override { messages.push_back(text); }
    std::string AskLargeResultFile() override { return {}; }
    int ended = 0;
    std::vector<std::string> messages;
};

// A document that is only the processing road.
class RoadDocument : public RouteSolveDocument {
public:
    explicit RoadDocument(StaticSolveRoad* road) : road(road) {}
    void SetModifiedFlag() override {}
    CVestrelDoc* GetDocument() override { return nullptr; }
    StaticSolveRoad* GetStaticRoad() override { return road; }
    void UpdateAllViews(int, CMyObject*) override {}
    void OnObjectChanged(CMyObject*, int, int) override {}
    StaticSolveRoad* road;
};

// The objects of one baseline run through the route-solve controller, the
// solver's notices handled on the test's thread.
struct QuietRun {
    CObsFile base, rover;
    CVestrelConfig config;
    CBaseline baseline;
    CBlProcessConfig settings;
    CStaticSolverWrapper solver;
    ProcessingRoad road{settings, solver};
    QuietView view;
    RoadDocument document{&road};
    RouteSolveController controller{view, document};
    platform::QueuedMessageTarget target{[this](const platform::Message& m) -> intptr_t {
        return controller.OnSolverNotify(static_cast<int>(m.wParam), m.lParam);
    }};

    // Runs the attached baseline through the controller to its end.
    void RunToEnd() {
        controller.AddLine(&baseline);
        controller.Start();
        for (int i = 0; i < 100000 && !view.ended && !controller.IsFinished(); ++i)
            target.WaitAndProcess(std::chrono::milliseconds(50));
    }

    // The library's log of the run, a line each; empty without one.
    std::vector<std::string> ReadDiffLog() const {
        std::vector<std::string> lines;
        const auto name = baseline.GetDiffFileName(config.GetProjectFolder());
        if (!name) return lines;
        std::ifstream log(name->string() + ".txt");
        std::string line;
        while (std::getline(log, line)) lines.push_back(line);
        return lines;
    }
};

// Opens and scans a RINEX observation file with its navigation files;
// false when it cannot be read.
inline bool OpenWithNavigation(CObsFile& file, const std::filesystem::path& obs,
                               const std::vector<std::filesystem::path>& navs) {
    const int status = file.OpenFile(obs.string(), kReaderRinex, false);
    if (status != kHeaderPositionKnown && status != kHeaderNeedsPosition) return false;
    for (const auto& nav : navs) file.AddNavigationFile(nav.string());
    file.ScanEpochs();
    return true;
}

inline std::filesystem::path PairDir() { return vtest::TestDataFile("static/matrtklib_1m_2024"); }

// One file of the 1 m pair with the pair's navigation file.
inline bool OpenPairFile(CObsFile& file, const char* name) {
    return OpenWithNavigation(file, PairDir() / name, {PairDir() / "base.nav"});
}

// A pair's static answer, independent of this program: the baseline of
// the peer's static solution (rnx2rtkp, every epoch fixed; its last epoch)
// from the base position it was given, read from the pair's
// reference/rnx2rtkp_static_ecef.pos. For the 1 m pair (the default) that
// last epoch lies within 0.5 mm of the published rover; the base file's
// header position lies 0.4 m off the published one, so vectors are
// compared, not positions.
inline bool PeerStaticBaseline(XYZ& vector, const std::filesystem::path& pairDir = PairDir()) {
    std::ifstream in(pairDir / "reference" / "rnx2rtkp_static_ecef.pos");
    std::string line;
    bool haveBase = false, haveRover = false;
    XYZ base, rover;
    while (std::getline(in, line)) {
        double x = 0.0, y = 0.0, z = 0.0;
        if (std::sscanf(line.c_str(), "%% ref pos : %lf %lf %lf", &x, &y, &z) == 3) {
            base = XYZ(x, y, z);
            haveBase = true;
        }
        if (line.empty() || line[0] == '%') continue;
        char date[16], time[16];
        int q = 0;
        if (std::sscanf(line.c_str(), "%15s %15s %lf %lf %lf %d", date, time, &x, &y, &z, &q) == 6 && q == 1) {
            rover = XYZ(x, y, z);
            haveRover = true;
        }
    }
    vector = rover - base;
    return haveBase && haveRover;
}

}  // namespace ptest
