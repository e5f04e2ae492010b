// The vector's EditProperties through a scripted sheet.
#include <gtest/gtest.h>

#include "LineTestSupport.h"
#include "model/Vector.h"
#include "model/VectorSheetHandler.h"

namespace {

// Plays the user of a vector's property sheet: a lambda edits the general page and returns true to
// confirm or false to cancel. SheetScope installs it and puts the previous handler back when the
// scope ends, because the handler is shared by the whole process. The fixture supplies two
// solutions, which the sheet shows as two result pages.
class SheetScope {
public:
    explicit SheetScope(VectorSheetHandler h) : m_previous(SetVectorSheetHandler(std::move(h))) {}
    ~SheetScope() { SetVectorSheetHandler(m_previous); }

private:
    VectorSheetHandler m_previous;
};

class VectorEditing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(v.Create(&a, &b, 0, 100, nullptr));
        v.AddResultRow(mtest::ResultRow(1, -10, 0.5));
        v.AddResultRow(mtest::ResultRow(5, 30, 0.01));
    }
    mtest::MemoryLineEndFile a{"30400920", "3040"}, b{"07590920", "0759"};
    CVector v;
};

}  // namespace

TEST_F(VectorEditing, ResultByWhatTheUserConfirmed) {
    EXPECT_EQ(v.EditProperties(nullptr), 0) << "no sheet: cancelled";
    {
        // The first confirmation settles the automatic choice on the last row.
        SheetScope sheet([](VectorGeneralPage&, const std::vector<VectorResultPage>&, const CVector&) { return true; });
        // The page is left untouched, yet confirming turns the chosen type from its initial -1
        // into 5, the type of the row added last.
        v.EditProperties(nullptr);
        EXPECT_EQ(v.GetChosenSolutionType(), 5);
    }
    struct Case {
        bool ok;
        int used;
        int entry;
        int result;
    };
    // The order matters, since a case starts from what the one before left: used runs 1, 1, 0, 1,
    // and the last two changes return 2.
    const Case cases[] = {
        {false, 0, 0, 0},  // cancel changes nothing
        {true, 1, 0, 1},   // confirmed as it was
        {true, 0, 0, 2},   // no longer used
        {true, 1, 1, 2},   // use again, with the solution of type 1
    };
    for (const Case& c : cases) {
        size_t pages = 0;
        SheetScope sheet([&](VectorGeneralPage& g, const std::vector<VectorResultPage>& r, const CVector&) {
            pages = r.size();
            g.used = c.used;
            g.chosenEntry = c.entry;
            return c.ok;
        });
        EXPECT_EQ(v.EditProperties(nullptr), c.result) << c.used << "/" << c.entry;
        EXPECT_EQ(pages, 2u);
        if (c.ok) {
            EXPECT_EQ(v.IsShown(), c.used);
        }
    }
    EXPECT_EQ(v.GetChosenSolutionType(), 1);
}
