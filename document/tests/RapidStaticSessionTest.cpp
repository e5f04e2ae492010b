// Rapid-static sessions of a surveyor: the GEONET pair cut by the program's
// own cut into 5 and 10 minute pieces, each pair of pieces imported into a
// project of its own and processed by the document's command with the
// settings a new project has, the automatic strategy among them. Every
// session the peer fixes right must come out fixed where the whole hour
// puts the rover; a session that ends float says why in the output pane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Vector.h"
#include "obsio/ObsFileCut.h"
#include "processing/BlProcessConfig.h"

namespace fs = std::filesystem;

namespace {

const char* const kStations[] = {"07590920", "30400920"};

struct Session {
    int pieces;   // the hour cut into this many pieces of equal epoch count
    int piece;    // the session: piece 1 starts at the hour's first epoch
    bool fixed;   // fixed where the hour puts the rover, else float
    const char* minutes;
};

struct Outcome {
    int vectors = 0;
    int type = 0;
    double ratio = 0.0;
    XYZ neu;   // north, east, up from the whole hour's vector, m
    int reportStrategy = -1;   // the strategy of the solve whose report the vector holds
    int residualRecords = 0;
    std::vector<std::string> output;
};

class RapidStaticSessionTest : public doctest::ScenarioTest {
protected:
    // The pair's files in a folder of their own, cut there into pieces, each
    // piece with its station's navigation file beside it.
    fs::path CutPair(int pieces) {
        const fs::path folder = m_root / ("cut" + std::to_string(pieces));
        fs::create_directories(folder);
        for (const char* station : kStations) {
            const std::string obs = std::string(station) + ".05o";
            fs::copy_file(doctest::PairFile(obs.c_str()), folder / obs);
            const CutResult cut = CutObservationFile(folder / obs, CutFileTypeForPath(folder / obs), pieces, nullptr);
            EXPECT_TRUE(cut.ok) << cut.message;
            EXPECT_EQ(cut.pieces, pieces);
            const std::string nav = std::string(station) + ".05n";
            for (int p = 1; p <= cut.pieces; ++p)
                fs::copy_file(doctest::PairFile(nav.c_str()),
                              folder / (std::string(station) + "_" + std::to_string(p) + ".05n"));
        }
        return folder;
    }

    Outcome Process(const fs::path& folder, int piece) {
        Outcome o;
        CVestrelDoc doc;
        doctest::RecordingListener listener;
        doc.SetListener(&listener);
        const std::string name = folder.filename().string() + "_" + std::to_string(piece);
        NewProject(doc, m_project / (name + ".vtj"));
        // The pieces of a 5 minute cut span four and a half minutes.
        doc.GetBlProcessConfig()->minDurationMin = 1;
        doc.GetBlProcessConfig()->strategy = kStrategyAutomatic;
        std::vector<std::string> files;
        for (const char* station : kStations)
            files.push_back((folder / (std::string(station) + "_" + std::to_string(piece) + ".05o")).string());
        doctest::RecordingProgress progress;
        Import(doc, files, progress);
        o.vectors = doc.GetVectorCount();
        if (o.vectors == 1) {
            doc.OnProcessStatic();
            CVector& vector = *doc.GetVector(0);
            int type = -1;
            VectorSolution s;
            if (vector.GetResultRowEx(type, s)) {
                o.type = type;
                o.ratio = s.ratioX10 / 10.0;
                // rnx2rtkp's fixed static solution of the whole hour
                // (-p 3 -f 2 -m 15 -sys G), in the vector's direction.
                const XYZ hour = vector.GetStartMarkerName() == "3040" ? doctest::kRtklibPeer - doctest::kRtklibBase
                                                                        : doctest::kRtklibBase - doctest::kRtklibPeer;
                o.neu = XyzToNeu(BLH(doctest::kRtklibBase), XYZ(s.dX - hour.X, s.dY - hour.Y, s.dZ - hour.Z));
            }
            o.reportStrategy = vector.GetReport().procMode;
            o.residualRecords = vector.GetResultRecordCount();
        }
        for (const auto& [kind, text] : listener.lines) o.output.push_back(text);
        doc.SetListener(nullptr);
        return o;
    }
};

bool SaysWhyFloat(const Outcome& o) {
    for (const std::string& line : o.output)
        if (line.find("基线按浮动解输出") != std::string::npos) return true;
    return false;
}

TEST_F(RapidStaticSessionTest, EachSessionThePeerFixesIsFixedWhereTheHourPutsTheRover) {
    // RTKLIB (rnx2rtkp -p 3 -f 2 -m 10 -sys G on the same pieces) fixes
    // every session but minutes 20 to 30 within 8 mm of the hour. Minutes
    // 50 to 60 hold five satellites above the 20 degrees the solver takes
    // at least: the peer itself puts the rover 21 mm off with those, and
    // with their integers the rover's epochs scatter beyond the series'
    // limit, so the session stays float and says so.
    const Session sessions[] = {
        {12, 1, true, "0-5"},    {12, 2, true, "5-10"},   {6, 1, true, "0-10"},   {6, 2, true, "10-20"},
        {6, 3, true, "20-30"},   {6, 4, true, "30-40"},   {6, 5, true, "40-50"},  {6, 6, false, "50-60"},
    };
    const fs::path fives = CutPair(12), tens = CutPair(6);
    for (const Session& s : sessions) {
        const Outcome o = Process(s.pieces == 12 ? fives : tens, s.piece);
        const std::string name = std::string("minutes ") + s.minutes;
        ASSERT_EQ(o.vectors, 1) << name;
        std::printf("%-12s type %d ratio %5.1f  dN %7.4f dE %7.4f dU %7.4f\n", name.c_str(), o.type, o.ratio, o.neu.X,
                    o.neu.Y, o.neu.Z);
        if (!s.fixed) {
            EXPECT_EQ(o.type, 3) << name;
            EXPECT_TRUE(SaysWhyFloat(o)) << name;
            // Fast static did no better: the vector is the automatic
            // strategy's own float again, report and residuals with it.
            EXPECT_EQ(o.reportStrategy, kStrategyIonosphereParam) << name;
            EXPECT_GT(o.residualRecords, 0) << name;
            continue;
        }
        EXPECT_EQ(o.type, 5) << name;
        EXPECT_LE(std::hypot(o.neu.X, o.neu.Y), 0.005) << name << " ratio " << o.ratio;
        EXPECT_LE(std::fabs(o.neu.Z), 0.010) << name << " ratio " << o.ratio;
    }
}

}  // namespace
