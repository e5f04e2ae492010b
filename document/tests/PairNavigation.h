// The shared 1.2 m pair as the document's tests use it: its navigation
// file, given at the import's question for both receivers as a surveyor
// would, its base file thinned to a reference station's coarser rate, and
// a project of two lines, the GEONET pair's and its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "document/tests/ScenarioFixture.h"
#include "model/MyLine.h"
#include "processing/BlProcessConfig.h"
#include "processing/tests/PairEpochs.h"
#include "processing/tests/QuietRouteSolve.h"

namespace doctest {

// The pair's base file with one epoch every `every` seconds (the header as
// it stands).
inline void WriteThinnedPairBase(const std::filesystem::path& to, int every) {
    ptest::WritePairEpochs(to, "base.obs", [every](int second) { return second % every == 0; });
}

class PairNavigation : public RecordingListener {
public:
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool& applyToAll) override {
        file.AddNavigationFile((ptest::PairDir() / "base.nav").string());
        applyToAll = true;
        return true;
    }
};

// The tests that solve projects of the GEONET pair and the 1.2 m pair.
class TwoPairsTest : public ScenarioTest {
protected:
    // The files `names` of the folder `from` copied into the folder `data`,
    // made for them.
    static fs::path CopyFiles(const fs::path& data, const fs::path& from, const std::vector<std::string>& names) {
        fs::create_directories(data);
        for (const std::string& name : names) fs::copy_file(from / name, data / name);
        return data;
    }

    // The two pairs copied into `data` and imported into a new project
    // there as two lines, into `lines` in the document's order: static
    // vectors, or kinematic baselines of the bases (3040, the 1.2 m pair's
    // base) imported static and the rovers kinematic. The project solves a
    // minute's span and more, at 5 s. `doc` has its listener already (a
    // PairNavigation), and keeps `progress`.
    void ImportTwoPairs(CVestrelDoc& doc, const fs::path& data, bool kinematic, RecordingProgress& progress,
                        std::vector<CMyLine*>& lines) {
        CopyFiles(data, PairFile("07590920.05o").parent_path(),
                  {"07590920.05o", "07590920.05n", "30400920.05o", "30400920.05n"});
        for (const char* name : {"base.obs", "rover.obs"}) fs::copy_file(ptest::PairDir() / name, data / name);
        NewProject(doc, data / "p.vtj");
        doc.GetBlProcessConfig()->minDurationMin = 1;
        doc.GetBlProcessConfig()->sampleIntervalMs = 5000;
        if (kinematic) {
            Import(doc, {(data / "30400920.05o").string(), (data / "base.obs").string()}, progress);
            doc.SetImportFiles({(data / "07590920.05o").string(), (data / "rover.obs").string()});
            doc.StartImport(kImportRinex, true, &progress);
            ASSERT_TRUE(doc.WaitForImport());
        } else {
            Import(doc,
                   {(data / "07590920.05o").string(), (data / "30400920.05o").string(), (data / "base.obs").string(),
                    (data / "rover.obs").string()},
                   progress);
        }
        lines.clear();
        for (int i = 0; i < (kinematic ? doc.GetBaselineCount() : doc.GetVectorCount()); ++i)
            lines.push_back(kinematic ? static_cast<CMyLine*>(doc.GetBaseline(i)) : doc.GetVector(i));
        ASSERT_EQ(lines.size(), 2u);
    }

    // The document's processing command of the lines' kind.
    static void Solve(CVestrelDoc& doc, bool kinematic) {
        if (kinematic)
            doc.OnProcessKinematic();
        else
            doc.OnProcessStatic();
    }
};

}  // namespace doctest
