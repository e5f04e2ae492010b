// The list views over the GEONET pair project: rows equal the document's
// objects in the project's display forms; hints refill, rewrite and select;
// delete commands ask, remove through the document and tell the others.
#include <gtest/gtest.h>

#include "platform/testing/ScratchFolder.h"

#include <filesystem>
#include <functional>

#include "document/DocumentListener.h"
#include "document/tests/DocumentTestSupport.h"
#include "platform/ui/MemoryListControl.h"
#include "platform/ui/PropertySheets.h"
#include "shell/views/DocumentGeodesy.h"
#include "shell/views/RowView.h"
#include "shell/views/tests/headless/ViewTestSupport.h"

using namespace views;
using viewtest::HintRecorder;
using viewtest::RecordingHost;
using viewtest::ScriptedMessageBox;

namespace {

// The main frame's part: the document's own hints reach every view.
struct BusListener : DocumentListener {
    explicit BusListener(ViewBus& b) : bus(b) {}
    void OnDocumentUpdate(CVestrelDoc&, int hint, CMyObject* object) override { bus.Broadcast(nullptr, hint, object); }
    // Counted so that the delete test can tell a cancelled command, with no refresh, from a
    // completed one, with exactly one.
    void OnActiveProject(CVestrelDoc&) override { ++refreshes; }
    void OnCurrentObjectCleared(CVestrelDoc&) override {}
    // Accepts the station name as it stands, so no test waits for an answer.
    bool ConfirmStationName(const std::string&, std::string&) override { return true; }
    ViewBus& bus;
    int refreshes = 0;
};

// Gives each test the pair project: two observation files, two stations and one unsolved vector.
// The tests build their own lists and views, and the listener carries the document's hints to
// whichever views are on the bus.
class ListViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp at once, but TearDown still runs, which is harmless because it
        // only resets the listener pointer.
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "GEONET pair not in the test data";
        doc.SetListener(&listener);
        doc.SetModifiedFlag(false);
        active = std::make_unique<ActiveProjectScope>(doc);
    }
    // The listener is declared after the document and is destroyed before it, so the document must
    // not keep the pointer.
    void TearDown() override { doc.SetListener(nullptr); }

    CVestrelDoc doc;
    ViewBus bus;
    BusListener listener{bus};
    RecordingHost host;
    std::unique_ptr<ActiveProjectScope> active;
};

// The expected text comes from the same formatter, with the other two coordinates at zero. The row
// tests thus check that the right value stands in the right column, not how an angle is written.
std::string Lat5(double r) { return BLH(r, 0, 0).LatitudeText(5); }
std::string Lon5(double r) { return BLH(0, r, 0).LongitudeText(5); }

}  // namespace

TEST_F(ListViewsTest, ObservationFileRowsShowTheFiles) {
    platform::MemoryListControl list;
    ObsView view(&doc, list, bus, host);
    view.InitialUpdate();
    ASSERT_EQ(list.ColumnCount(), 12);
    EXPECT_EQ(list.Column(1).title, "文件");
    ASSERT_EQ(list.RowCount(), doc.GetObsFileCount());
    for (int i = 0; i < doc.GetObsFileCount(); ++i) {
        const CObsFile* f = doc.GetObsFile(i);
        EXPECT_EQ(list.RowData(i), f);
        EXPECT_EQ(list.Text(i, 0), std::to_string(i + 1));
        EXPECT_EQ(list.Text(i, 1), f->GetName());
        EXPECT_EQ(list.Text(i, 2), f->GetStartTimeText());
        // The comparison above would also hold if both sides were wrong in the same way. The fixed
        // date ties the row to the observation data.
        EXPECT_EQ(list.Text(i, 2).substr(0, 10), "2005.04.02");
        EXPECT_EQ(list.Text(i, 6), Lat5(f->GetPosition().B));
        EXPECT_EQ(list.Text(i, 7), Lon5(f->GetPosition().L));
        EXPECT_EQ(list.Text(i, 9), f->GetReceiverId());
    }
    EXPECT_EQ(view.GetTitleText(), "观测文件");
}

TEST_F(ListViewsTest, StationRowsShowNamesTimesAndCoordinates) {
    platform::MemoryListControl list;
    StationView view(&doc, list, bus, host);
    view.InitialUpdate();
    ASSERT_EQ(list.ColumnCount(), 11);
    ASSERT_EQ(list.RowCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const CStation* s = doc.GetStation(i);
        EXPECT_EQ(list.Text(i, 1), s->GetName());
        EXPECT_EQ(list.Image(i), 16);
        // Station i can be compared with file i because each of the two stations in this project
        // has one file, in the same order.
        EXPECT_EQ(list.Text(i, 2), doc.GetObsFile(i)->GetStartTimeText());
        EXPECT_EQ(list.Text(i, 4), "未知点");  // not adjusted, not constrained
        EXPECT_EQ(list.Text(i, 5), Lat5(s->GetApproxPosition().B));
        EXPECT_EQ(list.Text(i, 6), Lon5(s->GetApproxPosition().L));
        EXPECT_FALSE(list.Text(i, 8).empty());  // grid north of the project system
    }
    // A constraint entered as X, Y, Z reads as such.
    doc.GetStation(0)->SetKnownRecord(kKnownBLH, 0.6, 0, 2.4, 0, 10, 0);
    // The record is stored as latitude, longitude and height. The row names XYZ only because of
    // the separate flag set next, which tells how the constraint was entered.
    doc.GetStation(0)->SetKnownActive(1);
    doc.GetStation(0)->SetKnownFromXyz(1);
    view.OnUpdate(hint::kAdjustmentDone, nullptr);
    // The same cell read 未知点 before the constraint, so the new text also shows that the hint wrote
    // the row again.
    EXPECT_EQ(list.Text(0, 4), "固定XYZ");
}

TEST_F(ListViewsTest, VectorRowsShowTheUnsolvedVector) {
    platform::MemoryListControl list;
    VectorView view(&doc, list, bus, host);
    view.InitialUpdate();
    ASSERT_EQ(list.RowCount(), doc.GetVectorCount());
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.Text(0, 4), "使用");
    EXPECT_EQ(list.Text(0, 5), "未解算");
    // Without a solution the cell stays empty instead of showing a zero that could be taken for a
    // result.
    EXPECT_EQ(list.Text(0, 12), "");
}

TEST_F(ListViewsTest, AnEmptyProjectGivesColumnsAndNoRows) {
    CVestrelDoc empty;
    empty.CreateEmptyContents();
    platform::MemoryListControl a, b, c, d;
    ObsView obs(&empty, a, bus, host);
    VectorView vectors(&empty, b, bus, host);
    BaselineView baselines(&empty, c, bus, host);
    StationView stations(&empty, d, bus, host);
    // The list type is spelled out because the four addresses have different types, and the loop
    // needs them all as RowView pointers.
    for (RowView* v : std::initializer_list<RowView*>{&obs, &vectors, &baselines, &stations}) {
        v->InitialUpdate();
        EXPECT_GT(v->List().ColumnCount(), 0);
        EXPECT_EQ(v->List().RowCount(), 0);
    }
}

// What each effect does, over real rows: the table of hints decides which.
TEST_F(ListViewsTest, HintsActOnTheRows) {
    platform::MemoryListControl obsList, vectorList, stationList;
    ObsView obs(&doc, obsList, bus, host);
    VectorView vectors(&doc, vectorList, bus, host);
    StationView stations(&doc, stationList, bus, host);
    for (RowView* v : std::initializer_list<RowView*>{&obs, &vectors, &stations}) v->InitialUpdate();
    CVector* vector = doc.GetVector(0);

    // One row of the table gives a hint and whether each of the three lists must be refilled by
    // it.
    struct Case {
        int hint;
        bool obsRefilled, vectorRefilled, stationRefilled;
    };
    // The table holds hints that refill every list, one list or none. The last number, 777, checks
    // that a hint without an entry is ignored and not treated as a general refresh.
    const Case cases[] = {
        {hint::kAllViews, true, true, true},
        {hint::kFilesOrStationsDeleted, true, true, true},
        {hint::kLinesDeleted, false, true, false},
        {hint::kStationsChanged, false, false, true},
        {hint::kTemplateApplied, true, false, false},
        {hint::kLoopsChanged, false, false, false},
        {hint::kObjectDeleted, false, false, false},
        {777, false, false, false},
    };
    for (const Case& c : cases) {
        // A refill brings back the rows that were deleted from the lists.
        obsList.DeleteAllRows();
        vectorList.DeleteAllRows();
        stationList.DeleteAllRows();
        bus.Broadcast(nullptr, c.hint, nullptr);
        // Comparing with the full count checks both directions: a list that should be refilled
        // must be full again, and one that should not must still lack its rows.
        EXPECT_EQ(obsList.RowCount() == 2, c.obsRefilled) << c.hint;
        EXPECT_EQ(vectorList.RowCount() == 1, c.vectorRefilled) << c.hint;
        EXPECT_EQ(stationList.RowCount() == 2, c.stationRefilled) << c.hint;
    }
    // The last hints of the table refill nothing and leave the lists empty. The checks below
    // rewrite and select single rows, so the rows are put back first.
    for (RowView* v : std::initializer_list<RowView*>{&obs, &vectors, &stations}) {
        v->List().DeleteAllRows();
        v->FillRows(false);
    }

    // 127: the vector's row is rewritten; a vector not listed changes nothing.
    vector->SetShown(0);
    bus.Broadcast(nullptr, hint::kVectorProcessed, vector);
    EXPECT_EQ(vectorList.Text(0, 4), "禁用");
    // Never added to the document, so no row carries its address.
    CVector stranger;
    bus.Broadcast(nullptr, hint::kVectorProcessed, &stranger);
    EXPECT_EQ(vectorList.RowCount(), 1);

    // 51000 selects the object's row; without an object the selection stays.
    bus.Broadcast(nullptr, hint::kObjectSelected, doc.GetStation(1));
    EXPECT_EQ(stationList.SelectedRows(), std::vector<int>{1});
    bus.Broadcast(nullptr, hint::kObjectSelected, nullptr);
    EXPECT_EQ(stationList.SelectedRows(), std::vector<int>{1});

    // 60 rewrites the station rows in place: selection and rows stay.
    stationList.SetText(0, 1, "stale");
    bus.Broadcast(nullptr, hint::kAdjustmentDone, nullptr);
    EXPECT_EQ(stationList.Text(0, 1), doc.GetStation(0)->GetName());
    EXPECT_EQ(stationList.SelectedRows(), std::vector<int>{1});
}

// Follows one focus change to its three receivers: the recorder on the bus, the second station
// view and the host. The sending view must be passed over.
TEST_F(ListViewsTest, TheFocusedRowIsBroadcastOnceAndNotToItsSender) {
    platform::MemoryListControl a, b;
    StationView sender(&doc, a, bus, host);
    StationView other(&doc, b, bus, host);
    HintRecorder recorder;
    bus.Add(&recorder);
    sender.InitialUpdate();
    other.InitialUpdate();
    // Row 0 is selected on purpose while row 1 is reported as focused. If the sender received its
    // own hint, its selection would move to row 1 and the last check on this list would fail.
    a.SetRowSelected(0, true);  // the user's own selection in the sending list
    a.SetFocusedRow(0);
    sender.OnRowFocused(1);
    ASSERT_EQ(recorder.hints.size(), 1u);
    // The recorder stores plain CMyObject pointers, so the station is cast to make both pairs the
    // same type.
    EXPECT_EQ(recorder.hints[0], std::make_pair(hint::kObjectSelected, static_cast<CMyObject*>(doc.GetStation(1))));
    EXPECT_EQ(b.SelectedRows(), std::vector<int>{1});
    EXPECT_EQ(a.SelectedRows(), std::vector<int>{0}) << "the sender did not receive its own hint";
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0].object, doc.GetStation(1));
    bus.Remove(&recorder);
}

// Runs the same command twice on the same selection, first refused and then accepted, so that
// every difference comes from the answer.
TEST_F(ListViewsTest, DeletingStationsAsksOnceAndCancelKeepsEverything) {
    platform::MemoryListControl stationList, vectorList;
    StationView stations(&doc, stationList, bus, host);
    VectorView vectors(&doc, vectorList, bus, host);
    stations.InitialUpdate();
    vectors.InitialUpdate();
    stationList.SetRowSelected(0, true);
    // Copied before the deletion, because the station at index 1 moves to index 0 once the first
    // one is gone.
    const std::string kept = doc.GetStation(1)->GetName();
    {
        // The scope ends this box and its scripted answer before the next one is installed.
        ScriptedMessageBox box({platform::kMessageBoxCancel});
        ASSERT_TRUE(stations.RunCommand(cmd::kDelete));
        EXPECT_EQ(box.asked, std::vector<std::string>{"确定删除选中站点?"});
    }
    EXPECT_EQ(doc.GetStationCount(), 2);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(listener.refreshes, 0);
    {
        // Without a script the box accepts the question, so the deletion goes through.
        ScriptedMessageBox box;
        stations.RunCommand(cmd::kDelete);
    }
    // The station went with its file and the vector that ends at it;
    // hint 11 refilled both views.
    EXPECT_EQ(doc.GetStationCount(), 1);
    EXPECT_EQ(stationList.RowCount(), 1);
    EXPECT_EQ(stationList.Text(0, 1), kept);
    EXPECT_EQ(vectorList.RowCount(), 0);
    EXPECT_TRUE(doc.IsModified());
    // A station, its file and a vector are removed, but the document reports one refresh for the
    // whole command.
    EXPECT_EQ(listener.refreshes, 1);
    // Undo brings them back; the refill shows them again.
    doc.Undo();
    bus.Broadcast(nullptr, hint::kFilesOrStationsDeleted, nullptr);
    EXPECT_EQ(stationList.RowCount(), 2);
    EXPECT_EQ(vectorList.RowCount(), 1);
}

TEST_F(ListViewsTest, DeletingOneVectorNamesItsMarkersAndAFailedRemovalSendsNothing) {
    platform::MemoryListControl list;
    VectorView view(&doc, list, bus, host);
    HintRecorder recorder;
    bus.Add(&recorder);
    view.InitialUpdate();
    list.SetRowSelected(0, true);
    CVector* vector = doc.GetVector(0);
    {
        ScriptedMessageBox box({platform::kMessageBoxCancel});
        view.RunCommand(cmd::kDelete);
        ASSERT_EQ(box.asked.size(), 1u);
        // The question names the marker pair on its first line and the file titles, in brackets,
        // on the second.
        EXPECT_EQ(box.asked[0], "确定删除" + vector->GetMarkerPair() + "\r\n(" + vector->GetFileTitlePair() + ")基线吗?");
        // The comparison above takes its text from the vector itself and would hold even for empty
        // names, so one real marker is looked for as well.
        EXPECT_NE(box.asked[0].find("0759"), std::string::npos);
    }
    EXPECT_TRUE(recorder.hints.empty());
    // Another command took the vector out of the project first: nothing is
    // removed, nothing told, the project not marked.
    doc.RemoveVector(vector);
    {
        ScriptedMessageBox box;
        // The question is accepted this time, so the command gets as far as the removal. Only the
        // document's refusal keeps it from sending a hint and setting the modified flag.
        view.RunCommand(cmd::kDelete);
    }
    EXPECT_TRUE(recorder.hints.empty());
    EXPECT_FALSE(doc.IsModified());
    bus.Remove(&recorder);
}

TEST_F(ListViewsTest, DisablingAVectorRewritesItsRowWithoutTellingOthers) {
    platform::MemoryListControl list;
    VectorView view(&doc, list, bus, host);
    HintRecorder recorder;
    bus.Add(&recorder);
    view.InitialUpdate();
    list.SetRowSelected(0, true);
    EXPECT_TRUE(view.IsCommandEnabled(cmd::kDisableVector));
    // Disabling changes the vector and this view's own row, and stops there: no hint goes out and
    // the project is not marked.
    view.RunCommand(cmd::kDisableVector);
    EXPECT_EQ(list.Text(0, 4), "禁用");
    EXPECT_TRUE(recorder.hints.empty());
    EXPECT_FALSE(doc.IsModified());
    // Enabling is not the mirror image of disabling: it also broadcasts a hint. The recorder was
    // empty until here, so the one entry belongs to this command.
    view.RunCommand(cmd::kEnableVector);
    EXPECT_EQ(list.Text(0, 4), "使用");
    ASSERT_EQ(recorder.hints.size(), 1u);
    EXPECT_EQ(recorder.hints[0].first, hint::kVectorShownChanged);
    bus.Remove(&recorder);
}

namespace {

// The framework's own delete command: one question per row.
class PlainRowView final : public RowView {
public:
    PlainRowView(CVestrelDoc* doc, platform::ListControl& list, ViewBus& bus, ViewHost& host)
        : RowView(ViewKind::Stations, doc, list, bus, host) {}
    // The count and ObjectAt must speak of the same collection, since the rows are built from the
    // indexes below this count.
    int GetObjectCount() const override { return m_doc->GetObsFileCount(); }
    std::string GetTitleText() const override { return "plain"; }
    void EditFocusedObject() override {}
    std::vector<platform::ListColumn> Columns() const override { return std::vector<platform::ListColumn>(12); }
    CMyObject* ObjectAt(int index) const override { return m_doc->GetObsFile(index); }
};

}  // namespace

TEST_F(ListViewsTest, DefaultDeleteAsksPerRowAndSelectsTheRowAtTheLastDeletedIndex) {
    platform::MemoryListControl list;
    PlainRowView view(&doc, list, bus, host);
    view.InitialUpdate();
    ASSERT_EQ(list.RowCount(), 2);
    HintRecorder recorder;
    bus.Add(&recorder);
    list.SetRowSelected(0, true);
    list.SetRowSelected(1, true);
    {
        // Cancel for the first row, OK for the second (the last one).
        ScriptedMessageBox box({platform::kMessageBoxCancel, platform::kMessageBoxOk});
        view.DeleteSelected();
        EXPECT_EQ(box.asked.size(), 2u);
    }
    // The questions come in row order: the refused row 0 stays and row 1 goes, from the list and
    // from the document. One removal gives one hint.
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(doc.GetObsFileCount(), 1);
    ASSERT_EQ(recorder.hints.size(), 1u);
    EXPECT_EQ(recorder.hints[0].first, hint::kObjectDeleted);
    // Index 1 is past the end now: row 0 is selected.
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{0});
    EXPECT_TRUE(doc.IsModified());

    // A row whose object the document no longer holds is deleted from the
    // list, without a hint; with no row left the geodetic object becomes current.
    doc.RemoveObject(doc.GetObsFile(0));
    // Drops the hint of the first deletion, so the check for an empty record speaks of the second
    // one alone.
    recorder.hints.clear();
    list.SetRowSelected(0, true);
    {
        ScriptedMessageBox box;
        view.DeleteSelected();
    }
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_TRUE(recorder.hints.empty());
    ASSERT_FALSE(host.changes.empty());
    // The last entry is read because the earlier steps may have reported changes to the host too.
    EXPECT_EQ(host.changes.back().object, doc.GetGeodetic());
    EXPECT_EQ(host.changes.back().select, 0);
    bus.Remove(&recorder);
}

namespace {

// Installs a sheet that edits the station's data as the test says.
class ScriptedStationSheet {
public:
    explicit ScriptedStationSheet(std::function<bool(platform::StationSheetData&)> edit)
        : m_previous(platform::SetStationSheetHandler(std::move(edit))) {}
    ~ScriptedStationSheet() { platform::SetStationSheetHandler(m_previous); }

private:
    platform::StationSheetHandler m_previous;
};

}  // namespace

TEST_F(ListViewsTest, AnEditedKnownCoordinateReachesTheDocumentAndSurvivesSaving) {
    platform::MemoryListControl list;
    StationView view(&doc, list, bus, host);
    HintRecorder recorder;
    bus.Add(&recorder);
    view.InitialUpdate();
    list.SetFocusedRow(0);
    CStation* station = doc.GetStation(0);
    const std::string name = station->GetName();
    // A copy taken before the edit, so that the expected values below do not depend on what the
    // edit does to the station.
    const BLH p = station->GetApproxPosition();
    {
        // Plays the user: fills in the sheet and accepts it by returning true. Raising the height
        // by 1.25 makes the known coordinate differ from the approximate one, so the two cannot be
        // confused after reopening.
        ScriptedStationSheet sheet([&](platform::StationSheetData& d) {
            d.knownKind = kKnownBLH;
            d.known = {p.B, p.L, p.H + 1.25};
            d.knownErrors = {0.01, 0.01, 0.02};
            d.constrain = 1;
            return true;
        });
        view.EditFocusedObject();
    }
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(recorder.hints.size(), 1u);
    EXPECT_EQ(recorder.hints[0].first, hint::kObjectEdited);
    EXPECT_EQ(list.Text(0, 4), "固定BLH");

    const std::filesystem::path folder = vtest::TestScratchFolder("viewsave");
    ASSERT_FALSE(folder.empty());
    const std::string path = (folder / "pair.vpj").string();
    ASSERT_TRUE(doc.SaveProjectFile(path));
    // A second document reads the file, so the values checked below can only have come through
    // saving and loading.
    CVestrelDoc reopened;
    ASSERT_TRUE(reopened.OpenProjectFile(path));
    const CStation* again = reopened.FindStationByName(name);
    ASSERT_NE(again, nullptr);
    // The starting values differ from the expected ones, so a GetKnown that filled in nothing
    // would be noticed.
    int kind = -1;
    double k1 = 0, k2 = 0, k3 = 0;
    again->GetKnown(kind, k1, k2, k3);
    EXPECT_EQ(kind, kKnownBLH);
    EXPECT_EQ(again->GetKnownType(), kKnownBLH);
    // This comparison allows only a few units in the last place, so the file must keep the height
    // at practically full double precision.
    EXPECT_DOUBLE_EQ(k3, p.H + 1.25);
    std::filesystem::remove_all(folder);

    // A known coordinate that does not read is refused with the red message.
    {
        // The sheet is accepted with a kind of -1, so the refusal comes from the view's check
        // after the sheet closes and not from a cancelled dialog.
        ScriptedStationSheet sheet([](platform::StationSheetData& d) {
            d.knownKind = -1;
            return true;
        });
        ScriptedMessageBox box;
        // The first edit had set the flag. It is cleared so that the check below concerns the
        // refused edit only.
        doc.SetModifiedFlag(false);
        view.EditFocusedObject();
        EXPECT_EQ(box.asked, std::vector<std::string>{kKnownCoordinateError});
        EXPECT_FALSE(doc.IsModified());
    }
    bus.Remove(&recorder);
}

// A list reports the selection that a hint sets (a wx list does): that
// report is not the user's and must not travel back, or two lists would
// select each other for ever.
TEST_F(ListViewsTest, ASelectionSetByAHintIsNotBroadcastAgain) {
    // Calls the view back from inside SetFocusedRow, while the view is still handling the hint.
    // The pointer starts as null because the list must exist before the view that takes it, and a
    // negative row, meaning no focus, is not reported.
    struct EchoingList : platform::MemoryListControl {
        views::RowView* view = nullptr;
        void SetFocusedRow(int row) override {
            // The base stores the focus first, so the view finds the list in its new state when it
            // is called back.
            MemoryListControl::SetFocusedRow(row);
            if (view && row >= 0) view->OnRowFocused(row);
        }
    };
    EchoingList a, b;
    StationView first(&doc, a, bus, host);
    StationView second(&doc, b, bus, host);
    a.view = &first;
    b.view = &second;
    first.InitialUpdate();
    second.InitialUpdate();
    HintRecorder recorder;
    // Added after both first fills, so that any focus reported while the rows were being set up is
    // not counted.
    bus.Add(&recorder);
    // The first view broadcasts station 1, the second selects its row 1 and its list reports that
    // back. If the second view passed the report on, the recorder would hold more than one hint.
    first.OnRowFocused(1);
    EXPECT_EQ(recorder.hints.size(), 1u);
    EXPECT_EQ(b.SelectedRows(), std::vector<int>{1});
    bus.Remove(&recorder);
}
