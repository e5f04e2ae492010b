// The list views' "属性" over the GEONET pair: what the observation file and
// vector views do with the answer of the object's property sheet (the sheets
// themselves are scripted here).
#include <gtest/gtest.h>

#include <filesystem>

#include "document/tests/DocumentTestSupport.h"
#include "model/VectorSheetHandler.h"
#include "obsio/ObsFileSheet.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/ui/MemoryListControl.h"
#include "shell/views/DocumentGeodesy.h"
#include "shell/views/RowView.h"
#include "shell/views/tests/headless/ViewTestSupport.h"

using namespace views;
using viewtest::RecordingHost;
using viewtest::ScriptedMessageBox;

namespace {

// Gives each test its own filled document, bus and recording host. The tests then script the
// property sheet through a handler and run the view's command as a user would.
class PropertyEditFlowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "GEONET pair not in the test data";
        // Starts from an unmodified document, so that a later IsModified() can only come from the
        // sheet's answer.
        doc.SetModifiedFlag(false);
        active = std::make_unique<ActiveProjectScope>(doc);
    }
    void TearDown() override {
        // The handlers are installed through free functions and would outlast the test; one of
        // them captures the test's locals by reference.
        SetObsFileSheetHandler(nullptr);
        SetVectorSheetHandler(nullptr);
    }

    CVestrelDoc doc;
    ViewBus bus;
    RecordingHost host;
    // Declared last so that it is destroyed first, while doc still exists.
    std::unique_ptr<ActiveProjectScope> active;
};

TEST_F(PropertyEditFlowsTest, ObservationFileSheetRenamesTheStationOnlyOnOk) {
    platform::MemoryListControl list;
    ObsView view(&doc, list, bus, host);
    view.InitialUpdate();
    list.SetFocusedRow(0);
    list.SetRowSelected(0, true);
    CObsFile* file = doc.GetObsFile(0);
    const std::string oldName = file->GetMarkerName();
    // Without this the later check that the old name is gone could pass without any rename.
    ASSERT_NE(doc.FindStationByName(oldName), nullptr);

    {
        // Changes the request and then returns false, as on Cancel: the view must throw away the
        // edited values, not just cope with unedited ones.
        SetObsFileSheetHandler([](ObsFileSheetRequest& request) {
            request.general.stationName = "P001";
            request.general.height = 12.5;
            return false;
        });
        ScriptedMessageBox box;
        EXPECT_TRUE(view.RunCommand(cmd::kProperties));
        EXPECT_TRUE(box.asked.empty());
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(file->GetMarkerName(), oldName);
        EXPECT_TRUE(host.changes.empty());
    }
    {
        SetObsFileSheetHandler([&](ObsFileSheetRequest& request) {
            EXPECT_EQ(request.doc, &doc);
            EXPECT_EQ(request.file, file);
            EXPECT_EQ(request.firstPage, 0);
            request.general.stationName = "P001";
            request.general.height = 12.5;
            return true;
        });
        ScriptedMessageBox box;
        EXPECT_TRUE(view.RunCommand(cmd::kProperties));
        EXPECT_EQ(box.asked, std::vector<std::string>{kFilePropertiesChanged});
    }
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(file->GetMarkerName(), "P001");
    EXPECT_EQ(file->GetPosition().H, 12.5);
    // The file's station follows its new name.
    EXPECT_NE(doc.FindStationByName("P001"), nullptr);
    // Finding P001 alone would also succeed if a second station had been added beside the old one.
    EXPECT_EQ(doc.FindStationByName(oldName), nullptr);
    // Stops the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(host.changes.empty());
    EXPECT_EQ(host.changes.back().object, file);
    EXPECT_EQ(host.changes.back().hint, hint::kObjectEdited);
    // The height 12.5 from the sheet reaches the list row too, shown with four decimals.
    EXPECT_EQ(list.Text(0, 8), "12.5000");
}

TEST_F(PropertyEditFlowsTest, ANewVarianceFactorAloneMarksTheProjectAndIsSaved) {
    platform::MemoryListControl list;
    VectorView view(&doc, list, bus, host);
    view.InitialUpdate();
    list.SetFocusedRow(0);
    list.SetRowSelected(0, true);
    SetVectorSheetHandler([](VectorGeneralPage& page, const std::vector<VectorResultPage>&, const CVector&) {
        page.varianceFactor = 3.5;
        return true;
    });
    view.RunCommand(cmd::kProperties);
    EXPECT_TRUE(doc.IsModified()) << "closing would lose the new factor without asking";

    const std::filesystem::path folder = vtest::TestScratchFolder("factor");
    // With an empty folder the path would become plain pair.vpj in the working directory.
    ASSERT_FALSE(folder.empty());
    const std::string path = (folder / "pair.vpj").string();
    ASSERT_TRUE(doc.SaveProjectFile(path));
    // Read into a second document, so the factor can only come from the saved file.
    CVestrelDoc reopened;
    ASSERT_TRUE(reopened.OpenProjectFile(path));
    auto* vector = dynamic_cast<CVector*>(reopened.GetVector(0));
    ASSERT_NE(vector, nullptr);
    EXPECT_DOUBLE_EQ(vector->GetVarianceFactor(), 3.5);
    std::filesystem::remove_all(folder);

    // Confirmed without a change: nothing to save.
    doc.SetModifiedFlag(false);
    // The same handler is still installed and sets 3.5 again, which the vector already holds. An
    // OK that changes nothing must leave the flag clear.
    view.RunCommand(cmd::kProperties);
    EXPECT_FALSE(doc.IsModified());
}

}  // namespace
