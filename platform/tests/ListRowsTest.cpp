#include "platform/ui/MemoryListRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::ListRows;
using platform::MemoryListRows;

struct Station { std::string name; };

// Writes a row the way a model object does: inserted with its number, the
// object and its image when the row does not exist yet, rewritten otherwise.
void FillRow(ListRows& list, int row, Station& station, int image) {
    if (row < 0 || row >= list.RowCount()) {
        row = list.InsertRow(row < 0 ? list.RowCount() : row, std::to_string(row + 1));
        list.SetRowData(row, &station);
        list.SetImage(row, image);
    } else {
        list.SetText(row, 0, std::to_string(row + 1));
    }
    list.SetText(row, 1, station.name);
}

TEST(MemoryListRows, RowsKeepTheirTextsDataAndImage) {
    MemoryListRows list(3);
    Station a{"BJFS"}, b{"站点2"};
    FillRow(list, 0, a, 16);
    FillRow(list, 5, b, 16);  // beyond the end: appended
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Texts(1), (std::vector<std::string>{"6", "站点2", ""}));
    EXPECT_EQ(list.RowData(1), &b);

    b.name = "站点二";
    FillRow(list, 1, b, 8);  // the row exists: texts only
    EXPECT_EQ(list.Texts(1), (std::vector<std::string>{"2", "站点二", ""}));
    EXPECT_EQ(list.RowData(1), &b);
    EXPECT_EQ(list.Image(1), 16);

    EXPECT_EQ(list.InsertRow(0, "0"), 0);  // before the first row: the others move down
    EXPECT_EQ(list.RowData(1), &a);
    EXPECT_EQ(list.Text(2, 1), "站点二");
    EXPECT_EQ(list.RowData(0), nullptr);
    EXPECT_EQ(list.Image(0), -1);
}

TEST(MemoryListRows, RowsAndColumnsThatDoNotExistAreRefused) {
    MemoryListRows list(13);
    Station s{"x"};
    EXPECT_EQ(list.InsertRow(-1, "bad"), -1);
    ASSERT_EQ(list.InsertRow(0, "1"), 0);
    struct Case { int row, column; };
    for (const Case c : {Case{0, 13}, Case{0, -1}, Case{1, 0}, Case{-1, 0}}) {
        EXPECT_FALSE(list.SetText(c.row, c.column, "t")) << c.row << "," << c.column;
        EXPECT_EQ(list.Text(c.row, c.column), "");
    }
    EXPECT_TRUE(list.SetText(0, 12, "12.3456"));
    EXPECT_FALSE(list.SetRowData(1, &s));
    EXPECT_FALSE(list.SetImage(-1, 2));
    EXPECT_EQ(list.RowData(7), nullptr);
    EXPECT_EQ(list.Image(7), -1);
    EXPECT_EQ(list.RowCount(), 1);
}

}  // namespace
