// Stations and vectors made from real observation files, removal into the
// undo list and undo.
#include <gtest/gtest.h>

#include "document/DocumentListener.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "model/VestrelConfig.h"

namespace {

// Answers the station-name prompt with a fixed choice and records it.
class NameAnswer : public DocumentListener {
public:
    void OnDocumentUpdate(CVestrelDoc&, int, CMyObject*) override {}
    void OnActiveProject(CVestrelDoc&) override {}
    void OnCurrentObjectCleared(CVestrelDoc&) override {}
    bool ConfirmStationName(const std::string& prompt, std::string& name) override {
        prompts.push_back(prompt + "|" + name);
        if (!accept) return false;
        if (!replacements.empty()) {
            name = replacements.front();
            replacements.erase(replacements.begin());
        }
        return true;
    }
    bool accept = true;
    std::vector<std::string> replacements;
    std::vector<std::string> prompts;
};

// The two files and their stations, as the import leaves them before the lines.
bool Import(CVestrelDoc& doc) {
    doc.CreateEmptyContents();
    for (const char* name : {"07590920.05o", "30400920.05o"}) {
        CObsFile* file = doctest::OpenStatic(doctest::PairFile(name));
        if (!file) return false;
        doc.AddObject(file);
        doc.AddObject(doc.CreateStationFor(file));
    }
    return true;
}

TEST(ModelBuild, AStaticPairGetsOneVectorAndAStationPerMarker) {
    CVestrelDoc doc;
    if (!Import(doc)) GTEST_SKIP() << "GEONET pair not found";
    doc.BuildLines();
    ASSERT_EQ(doc.GetVectorCount(), 1);
    EXPECT_NE(doc.FindStationByName("0759"), nullptr);
    EXPECT_NE(doc.FindStationByName("3040"), nullptr);
    // Building again adds nothing: each pair has its vector.
    doc.BuildLines();
    EXPECT_EQ(doc.GetVectorCount(), 1);
    // A file of the same title (another folder) forms no vector with it.
    std::unique_ptr<CObsFile> twin(doctest::OpenStatic(doctest::PairFile("07590920.05o")));
    EXPECT_EQ(doc.CreateVectorFor(doc.FindObsFileByName("07590920.05o"), twin.get()), nullptr);
}

TEST(ModelBuild, ATakenStationNameIsOfferedUniqueAndMayBeDeclined) {
    CVestrelDoc doc;
    if (!Import(doc)) GTEST_SKIP() << "GEONET pair not found";
    std::unique_ptr<CObsFile> again(doctest::OpenStatic(doctest::PairFile("07590920.05o")));
    EXPECT_EQ(doc.MakeUniqueStationName("0759"), "0759_1");

    NameAnswer answer;
    doc.SetListener(&answer);
    answer.accept = false;
    EXPECT_EQ(doc.CreateStationFor(again.get()), nullptr);
    ASSERT_EQ(answer.prompts.size(), 1u);
    EXPECT_EQ(answer.prompts[0], "观测文件:07590920.05o\r\n站点 0759 重复,更改为:|0759_1");

    answer.accept = true;
    answer.replacements = {"3040", "NORTH"};  // the first edit is taken too: asked again
    std::unique_ptr<CStation> station(doc.CreateStationFor(again.get()));
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->GetName(), "NORTH");
    ASSERT_EQ(answer.prompts.size(), 3u);
    EXPECT_EQ(answer.prompts[2], "观测文件:07590920.05o\r\n站点 3040 重复,更改为:|3040_1");

    // Without a window the proposal stands.
    doc.SetListener(nullptr);
    again->SetMarkerName("0759");
    station.reset(doc.CreateStationFor(again.get()));
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->GetName(), "0759_1");
    EXPECT_EQ(again->GetMarkerName(), "0759_1");
}

TEST(ModelBuild, RemovalsAreUndoneLastStepFirst) {
    CVestrelDoc doc;
    if (!Import(doc)) GTEST_SKIP() << "GEONET pair not found";
    doc.BuildLines();
    CVector* vector = doc.GetVector(0);
    CObsFile* file = doc.FindObsFileByName("30400920.05o");
    CStation* station = doc.FindStationByName("3040");
    const int fileAt = doc.GetObsFileSet()->IndexOf(file);
    const int stationAt = doc.FindStationIndex("3040");

    doc.RemoveVector(vector);      // step 0
    EXPECT_TRUE(doc.RemoveObject(station));  // step 1: the station's file with it
    EXPECT_EQ(doc.GetObsFileCount(), 1);
    EXPECT_EQ(doc.GetStationCount(), 1);
    EXPECT_EQ(doc.GetRemovedList().back().group, 1);

    doc.Undo();
    EXPECT_EQ(doc.GetObsFileSet()->IndexOf(file), fileAt);
    EXPECT_EQ(doc.FindStationIndex("3040"), stationAt);
    EXPECT_EQ(doc.GetVectorCount(), 0);
    doc.Undo();
    ASSERT_EQ(doc.GetVectorCount(), 1);
    EXPECT_EQ(doc.GetVector(0), vector);
    EXPECT_TRUE(doc.GetRemovedList().empty());

    // A file removed with its vector and station is one step.
    doc.RemoveObsFile(file);
    EXPECT_EQ(doc.GetRemovedList().size(), 3u);
    EXPECT_EQ(doc.GetVectorCount(), 0);
    doc.Undo();
    EXPECT_EQ(doc.GetVectorCount(), 1);
    EXPECT_EQ(doc.GetStationCount(), 2);
    EXPECT_FALSE(doc.RemoveObject(nullptr));
}

}  // namespace
