/*
 * Checks how a number edit control turns values into text and back, first through the free
 * functions that format, parse, filter keystrokes and tidy the finished text, then in a live
 * control. A kind number picks the notation; angles and slopes are held in radians whichever
 * notation shows them. The function tests mostly walk a table of inputs and expected results, so a
 * new case is one more row. The last test sends the same rules through the widget's set, edit and
 * focus steps.
 */
#include "controls/NumEdit.h"
#include "controls/NumEditText.h"

#include "controls/testing/WxTestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <cmath>
#include <numbers>

namespace {

using namespace numedit;
constexpr double kPi = std::numbers::pi;
// Takes the parts as positive numbers; a negative angle is written -Rad(...), because a minus on
// the degrees alone would leave minutes and seconds adding the other way.
double Rad(double d, double m, double s) { return (d + m / 60 + s / 3600) * kPi / 180; }

TEST(NumEditText, ShowsEachKindInItsForm) {
    struct Case {
        int kind;
        double value;
        const char* text;
    };
    // -7.9 gives -7, so integers are cut towards zero and not rounded. A bearing of -90 degrees
    // wraps to 270. 0.25 is an exact binary tie, which goes to the even digit, 0.2. The unknown
    // kind 99 falls back to six decimals.
    const Case cases[] = {
        {kDecimal, 1.5, "1.500000"},
        {kAngle5, -0.5, "-28:38:52.40312"},
        {kAngle5, Rad(30, 5, 1.5), "30:5: 1.50000"},
        {kChainage, 12345.678, "12+345.678"},
        {kSlopeOneToN, std::atan(1.0 / 1000), "1:1000.000"},
        {kSlopeOneToN, 0, "0"},
        {kSlopeNToOne, std::atan(0.5), "2.000:1"},
        {kPercent, 0.125, "12.500%"},
        {kDecimal3, 2.0, "2.000"},
        {kInteger, -7.9, "-7"},
        {kBearing, -kPi / 2, "270:00:0\""},
        {kDecimal1, 0.25, "0.2"},
        {kLatitude, -Rad(30, 15, 12.34567), "30:15:12.34567S"},
        {kLongitude, Rad(5, 1, 2), "005:01:02.00000E"},
        {kAngle6, Rad(1, 2, 3), "1:2: 3.000000"},
        {kDecimal4, 1.0, "1.0000"},
        {99, 1.0, "1.000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatValue(c.kind, c.value), c.text) << c.kind;
}

TEST(NumEditText, ReadsEachKindsText) {
    struct Case {
        int kind;
        const char* text;
        double value;
    };
    // An angle without colons is packed as degrees.mmss, so 30.1512345 is 30 degrees, 15 minutes,
    // 12.345 seconds. A percent text without its sign is already the fraction. Unreadable text
    // gives 0, but for kSlopeNToOne a ? gives -pi/2.
    const Case cases[] = {
        {kAngle5, "-28:38:52.40312", -Rad(28, 38, 52.40312)},
        {kLatitude, "30:15:12.34567S", -Rad(30, 15, 12.34567)},
        {kLatitude, "30:15:12.34567N", Rad(30, 15, 12.34567)},
        {kAngle5, "30.1512345", Rad(30, 15, 12.345)},
        {kAngle5, "10:75:00", Rad(10, 0, 0)},  // minutes past 59 drop minutes and seconds
        {kAngle5, "?", 0},
        {kAngle5, "", 0},
        {kAngle5, "x:1:2", 0},
        {kChainage, "12+345.678", 12345.678},
        {kChainage, "345.678", 345.678},
        {kSlopeOneToN, "1:1000", std::atan(1.0 / 1000)},
        {kSlopeOneToN, "1:0", 0},
        {kSlopeNToOne, "2:1", kPi / 2 - std::atan(2.0)},
        {kSlopeNToOne, "?", -kPi / 2},
        {kPercent, "12.5%", 0.125},
        {kPercent, "0.3", 0.3},
        {kDecimal, "3.25abc", 3.25},
        {kDecimal, "abc", 0},
    };
    // The tolerance is tighter than the last shown digit of an angle: 0.00001 seconds is about
    // 4.8e-11 radians.
    for (const Case& c : cases) EXPECT_NEAR(ParseValue(c.kind, c.text), c.value, 1e-12) << c.text;
    // What is shown reads back to the shown precision.
    EXPECT_NEAR(ParseValue(kAngle5, FormatValue(kAngle5, -0.5)), -0.5, 1e-10);
}

TEST(NumEditText, FiltersTypedCharacters) {
    struct Case {
        const char* text;
        int caret, selStart, selEnd;
        char ch;
        bool accepted;
    };
    // Equal selStart and selEnd mean nothing is selected. A selection counts as already removed,
    // which is why a second minus is accepted over the whole of -12.
    const Case cases[] = {
        {"12.5", 4, 4, 4, '.', false},  // a second point
        {"", 0, 0, 0, '.', true},
        {"1e5", 3, 3, 3, '.', false},   // a point in the exponent
        {"12", 2, 2, 2, 'x', false},
        {"12", 1, 1, 1, '-', false},    // minus in the middle
        {"12", 0, 0, 0, '-', true},
        {"-12", 0, 0, 0, '-', false},
        {"-12", 0, 0, 3, '-', true},    // replacing the whole text
        {"1e", 2, 2, 2, '-', true},     // exponent sign
        {"", 0, 0, 0, 'e', false},
        {"-", 1, 1, 1, 'E', false},
        {"1e5", 3, 3, 3, 'e', false},
        {"15", 2, 2, 2, 'e', true},
        {"30", 2, 2, 2, ':', true},
        {"7", 1, 1, 1, '\b', true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceptsChar(kAngle5, c.text, c.caret, c.selStart, c.selEnd, c.ch), c.accepted)
            << c.text << " " << c.ch;
    EXPECT_TRUE(AcceptsChar(kFreeText, "12.5", 4, 4, 4, 'x'));
}

TEST(NumEditText, LeavingTheControlGivesTheCanonicalText) {
    EXPECT_EQ(TextAfterEditing(kDecimal3, ""), "?");
    EXPECT_EQ(TextAfterEditing(kDecimal3, "?"), "?");
    EXPECT_EQ(TextAfterEditing(kDecimal3, "<Calcd>"), "<Calcd>");
    EXPECT_EQ(TextAfterEditing(kDecimal3, "2"), "2.000");
    EXPECT_EQ(TextAfterEditing(kFreeText, "2"), "2");
    // 200 degrees is past the 180 a longitude can reach, so the text is replaced by the
    // placeholder and not clamped.
    EXPECT_EQ(TextAfterEditing(kLongitude, "200:00:00E"), "?");
    EXPECT_EQ(TextAfterEditing(kLatitude, "30:15:12.34567s"), "30:15:12.34567S");
}

TEST(NumEdit, EmptyControlShowsQuestionMarkUntilEnteredAgain) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "edit");
    auto* edit = new CNumEdit(frame, wxID_ANY, kAngle5);
    edit->SetNumber(-0.5);
    EXPECT_EQ(edit->GetValue(), "-28:38:52.40312");
    EXPECT_NEAR(edit->GetNumber(), -0.5, 1e-10);
    edit->ChangeValue("");
    edit->FinishEditing();
    EXPECT_EQ(edit->GetValue(), "?");
    // The focus event is made by hand and sent to the handler, so the test does not depend on the
    // window system granting real focus.
    wxFocusEvent focus(wxEVT_SET_FOCUS, edit->GetId());
    focus.SetEventObject(edit);
    edit->GetEventHandler()->ProcessEvent(focus);
    EXPECT_EQ(edit->GetValue(), "");
    frame->Destroy();
}

}  // namespace
