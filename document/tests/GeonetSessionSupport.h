// Sessions of the GEONET pair as a surveyor makes them: the hour cut by the
// program's own cut into pieces of equal epoch count, each pair of pieces
// imported into a project of its own and processed by the document's
// command with the settings a new project has.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Vector.h"
#include "obsio/ObsFileCut.h"
#include "processing/BlProcessConfig.h"

namespace doctest {

inline const char* const kSessionStations[] = {"07590920", "30400920"};

struct SessionOutcome {
    int vectors = 0;
    int type = 0;
    double ratio = 0.0;
    std::string start;          // the start's marker name
    XYZ vector;                 // 3040 to 0759 whichever end started it, m
    XYZ neu;                    // north, east, up of it from the whole hour's vector, m
    int reportStrategy = -1;    // the strategy of the solve whose report the vector holds
    int residualRecords = 0;
    std::vector<std::string> output;
};

class GeonetSessionTest : public ScenarioTest {
protected:
    // The pair's files in a folder of their own, cut there into pieces, each
    // piece with its station's navigation file beside it.
    fs::path CutPair(int pieces) {
        const fs::path folder = m_root / ("cut" + std::to_string(pieces));
        fs::create_directories(folder);
        for (const char* station : kSessionStations) {
            const std::string obs = std::string(station) + ".05o";
            fs::copy_file(PairFile(obs.c_str()), folder / obs);
            const CutResult cut = CutObservationFile(folder / obs, CutFileTypeForPath(folder / obs), pieces, nullptr);
            EXPECT_TRUE(cut.ok) << cut.message;
            EXPECT_EQ(cut.pieces, pieces);
            const std::string nav = std::string(station) + ".05n";
            for (int p = 1; p <= cut.pieces; ++p)
                fs::copy_file(PairFile(nav.c_str()),
                              folder / (std::string(station) + "_" + std::to_string(p) + ".05n"));
        }
        return folder;
    }

    // The two pieces of a session as the cut names them.
    static std::vector<fs::path> PiecesOf(const fs::path& folder, int piece) {
        std::vector<fs::path> files;
        for (const char* station : kSessionStations)
            files.push_back(folder / (std::string(station) + "_" + std::to_string(piece) + ".05o"));
        return files;
    }

    // One session's pieces imported into a new project and processed.
    SessionOutcome Process(const std::string& name, const std::vector<fs::path>& pieces) {
        SessionOutcome o;
        CVestrelDoc doc;
        RecordingListener listener;
        doc.SetListener(&listener);
        NewProject(doc, m_project / (name + ".vtj"));
        // The pieces of a 5 minute cut span four and a half minutes.
        doc.GetBlProcessConfig()->minDurationMin = 1;
        doc.GetBlProcessConfig()->strategy = kStrategyAutomatic;
        std::vector<std::string> files;
        for (const fs::path& p : pieces) files.push_back(p.string());
        RecordingProgress progress;
        Import(doc, files, progress);
        o.vectors = doc.GetVectorCount();
        if (o.vectors == 1) {
            doc.OnProcessStatic();
            CVector& vector = *doc.GetVector(0);
            o.start = vector.GetStartMarkerName();
            int type = -1;
            VectorSolution s;
            if (vector.GetResultRowEx(type, s)) {
                o.type = type;
                o.ratio = s.ratioX10 / 10.0;
                const double sign = o.start == "3040" ? 1.0 : -1.0;
                o.vector = XYZ(sign * s.dX, sign * s.dY, sign * s.dZ);
                // rnx2rtkp's fixed static solution of the whole hour
                // (-p 3 -f 2 -m 15 -sys G).
                const XYZ hour = kRtklibPeer - kRtklibBase;
                o.neu = XyzToNeu(BLH(kRtklibBase), XYZ(o.vector.X - hour.X, o.vector.Y - hour.Y, o.vector.Z - hour.Z));
            }
            o.reportStrategy = vector.GetReport().procMode;
            o.residualRecords = vector.GetResultRecordCount();
        }
        for (const auto& [kind, text] : listener.lines) o.output.push_back(text);
        doc.SetListener(nullptr);
        return o;
    }
};

}  // namespace doctest
