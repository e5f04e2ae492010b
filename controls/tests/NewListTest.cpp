// The grid list: the comparison of each sort kind and direction, the header
// click cycle, the check-box hit zone and size limits, and the list itself
// sorting rows by their records and toggling checks with its events.
#include "controls/NewListCtrl.h"

#include "controls/testing/WxTestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <vector>

using namespace newlist;

TEST(NewListRules, EachSortKindComparesItsWay) {
    struct Case {
        int kind;
        const char* a;
        const char* b;
        int sign;
    };
    // The integer kind reads only the leading digits, so "12abc" equals "12". The real kind takes
    // "x" as zero, which puts -0.5 below it. Plain text goes by character code, where "9" comes
    // after "1" and "a" after "B". Kinds with no comparison of their own, including the unknown
    // 17, find everything equal.
    const Case cases[] = {
        {kIntegerSort, "9", "10", -1},     {kIntegerSort, "12abc", "12", 0}, {kRealSort, "1.5", "1.25", 1},
        {kRealSort, "-0.5", "x", -1},      {kTextSort, "9", "10", 1},        {kTextSort, "a", "B", 1},
        {kTextNoCaseSort, "a", "B", -1},   {kTextNoCaseSort, "ab", "AB", 0}, {kNotSortable, "a", "b", 0},
        {kCustomSort, "a", "b", 0},        {17, "a", "b", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b + " kind " + std::to_string(c.kind));
        const int r = CompareCells(c.kind, c.a, c.b);
        // Reduces the result to its sign, because a text comparison may return any positive or
        // negative number.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        if (c.kind >= 1 && c.kind <= 3) {
            EXPECT_EQ(r, c.sign);  // exactly -1, 0, 1
        }
        // Descending only swaps the sign, and without a direction all rows count as equal.
        EXPECT_EQ(ApplyDirection(r, kDescending), -r);
        EXPECT_EQ(ApplyDirection(r, kNoDirection), 0);
    }
}

TEST(NewListRules, HeaderClicksFlipTheSameColumnAndRestartAnother) {
    SortState sort;
    // An unsortable column must not become the current one, so the column stays at its starting
    // value of -1.
    EXPECT_FALSE(sort.OnColumnClick(0, kNotSortable).sorts);
    EXPECT_EQ(sort.Column(), -1);
    SortState::Click c = sort.OnColumnClick(1, kTextSort);
    EXPECT_TRUE(c.sorts);
    EXPECT_EQ(c.direction, kAscending);
    EXPECT_EQ(c.previous, -1);
    EXPECT_EQ(sort.OnColumnClick(1, kTextSort).direction, kDescending);
    EXPECT_EQ(sort.OnColumnClick(1, kTextSort).direction, kAscending);
    // A different column starts ascending again, whatever direction the last one had, and the
    // result names the column it replaced.
    c = sort.OnColumnClick(2, kRealSort);
    EXPECT_EQ(c.previous, 1);
    EXPECT_EQ(c.direction, kAscending);
    EXPECT_EQ(sort.Column(), 2);
}

TEST(NewListRules, HitZoneAndLimits) {
    EXPECT_TRUE(IsCheckBoxHit(0));
    EXPECT_TRUE(IsCheckBoxHit(15));
    EXPECT_FALSE(IsCheckBoxHit(16));
    // Too small a size is raised to its minimum: 20 for a column, 10 for a row and 0 for the
    // header.
    EXPECT_EQ(ClampColumnWidth(5), 20);
    EXPECT_EQ(ClampColumnWidth(21), 21);
    EXPECT_EQ(ClampRowHeight(3), 10);
    EXPECT_EQ(ClampHeaderHeight(-4), 0);
    // An empty list still paints rows down to the bottom: 100 px of 35 px rows.
    EXPECT_EQ(EmptyRowsBelow(0, 100, 35), 3);
    // Here the rows already end at the bottom, at 100 of 100 pixels, so none is left to fill.
    EXPECT_EQ(EmptyRowsBelow(100, 100, 35), 0);
}

namespace {

// Gives each test a list whose names are out of order and mix upper and lower case, so that a sort
// has something to do. The frame logs four kinds of event with their two numbers.
class NewListTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "list");
        m_list = new CNewListCtrl(m_frame, wxID_ANY);
        m_list->AppendColumn("check");
        m_list->AppendColumn("name");
        for (const char* name : {"b", "C", "a"}) {
            const long row = m_list->InsertItem(m_list->GetItemCount(), "");
            m_list->SetItem(row, 1, name);
        }
        for (const auto* tag : {&wxEVT_NLC_ROWCHANGED, &wxEVT_NLC_CHECK, &wxEVT_NLC_COLUMNCLICK, &wxEVT_NLC_CLICK})
            m_frame->Bind(*tag, [this](wxCommandEvent& e) {
                events.push_back({e.GetEventType(), e.GetInt(), e.GetExtraLong()});
            });
        m_frame->Show();
    }
    void TearDown() override { m_frame->Destroy(); }
    // Reads column 1 from top to bottom, which shows the order the rows have now.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (long r = 0; r < m_list->GetItemCount(); ++r) out.push_back(m_list->GetItemText(r, 1).utf8_string());
        return out;
    }
    struct Event {
        wxEventType type;
        int value;
        long column;
    };
    std::vector<Event> events;
    wxFrame* m_frame = nullptr;
    CNewListCtrl* m_list = nullptr;
};

}  // namespace

TEST_F(NewListTest, RowsWithRecordsSortByTextBothWays) {
    // Only the addresses matter, as marks that tell the rows apart; the test does not read the
    // integers.
    int objects[3];
    for (long r = 0; r < 3; ++r) ASSERT_TRUE(m_list->SetRowObject(r, &objects[r]));
    // Ignoring case puts "C" last. By character code it would come first, as 67 is below 97 and
    // 98.
    m_list->SetColumnSortKind(1, kTextNoCaseSort);
    m_list->ClickColumn(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "C"}));
    EXPECT_EQ(m_list->GetRowObject(0), &objects[2]);  // the record moved with its row
    m_list->ClickColumn(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"C", "b", "a"}));
    // The two header clicks are all that was logged, so sorting reports neither a changed row nor
    // a clicked cell.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].value, kDescending);
    // An unsortable column only reports the click.
    m_list->ClickColumn(0);
    EXPECT_EQ(events.back().value, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"C", "b", "a"}));
}

TEST_F(NewListTest, ACheckCellTogglesOnlyNearItsLeftEdge) {
    m_list->SetColumnType(0, kCheckColumn);
    EXPECT_EQ(m_list->HeaderCheckColumn(), 0);
    EXPECT_EQ(m_list->GetRowCheck(1), 0);  // no record yet
    m_list->ClickCell(1, 0, 5);
    EXPECT_EQ(m_list->GetRowCheck(1), 1);
    m_list->ClickCell(1, 0, 16);
    EXPECT_EQ(m_list->GetRowCheck(1), 1);
    m_list->ClickCell(1, 0, 2);
    EXPECT_EQ(m_list->GetRowCheck(1), 0);
    // Row change once, two checks, three clicks.
    int rowChanged = 0, checks = 0, clicks = 0;
    // All three clicks are on row 1, so only the first one changes the row. The click at 16 is
    // just outside the zone and is reported without a check.
    for (const Event& e : events) {
        rowChanged += e.type == wxEVT_NLC_ROWCHANGED;
        checks += e.type == wxEVT_NLC_CHECK;
        clicks += e.type == wxEVT_NLC_CLICK;
    }
    EXPECT_EQ(rowChanged, 1);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(m_list->SetRowCheck(3, 1));  // beyond the rows
    EXPECT_FALSE(m_list->SetRowCheck(-1, 1));
}

TEST_F(NewListTest, DeletingRowsFreesTheirRecords) {
    // Row 1 is left unchecked, so the check found there after the deletion can only have moved up
    // with the former row 2.
    ASSERT_TRUE(m_list->SetRowCheck(0, 1));
    ASSERT_TRUE(m_list->SetRowCheck(2, 1));
    EXPECT_TRUE(m_list->DeleteRow(0));
    EXPECT_EQ(m_list->GetRowCheck(1), 1);  // the former row 2
    // Two rows are left, so index 5 is refused.
    EXPECT_FALSE(m_list->DeleteRow(5));
    EXPECT_TRUE(m_list->DeleteAllRows());
    EXPECT_EQ(m_list->GetItemCount(), 0);
}
