// Text on the canvas: where TextOut puts it for each alignment, how
// DrawText lays it out in a rectangle, font sizes and attributes, the
// background mode, and Chinese text.
#include "platform/CairoCanvas.h"
#include "platform/tests/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace platform;
using canvastest::InkBox;
using canvastest::WholeCanvas;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
const Font kLatin{"WenQuanYi Micro Hei", -20, 400, false, false};

// "HHH" has flat tops and bottoms on the cap height and the baseline.
constexpr const char* kCaps = "HHH";

struct AlignCase {
    const char* name;
    unsigned align;
    // Where the ink must lie relative to the anchor (100, 50).
    int minLeft, maxRight;      // horizontal bounds of the ink
    bool centred;               // ink centre within 2 px of x = 100
    int minTop, maxBottom;      // vertical bounds of the ink
    int baselineRow;            // last ink row when checked, else -1
};

class CanvasTextAlign : public ::testing::TestWithParam<AlignCase> {};

TEST_P(CanvasTextAlign, TextOutPlacesTheTextAroundTheAnchor) {
    const AlignCase& c = GetParam();
    CairoCanvas canvas(200, 100);
    canvas.SelectFont(kLatin);
    canvas.SetTextAlign(c.align);
    canvas.TextOut(100, 50, kCaps);
    const Rect ink = InkBox(canvas, WholeCanvas(canvas));
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_GE(ink.left, c.minLeft);
    EXPECT_LE(ink.right, c.maxRight);
    if (c.centred) {
        EXPECT_LE(std::abs((ink.left + ink.right) / 2 - 100), 2) << ink.left << ".." << ink.right;
    }
    EXPECT_GE(ink.top, c.minTop);
    EXPECT_LE(ink.bottom, c.maxBottom);
    if (c.baselineRow >= 0) {
        EXPECT_NEAR(ink.bottom - 1, c.baselineRow, 1);
    }
    EXPECT_GT(ink.Width(), 30);   // three capitals at an em of 20
    EXPECT_GE(ink.Height(), 13);  // the cap height
}

// Ascent of an em-20 WenQuanYi Micro Hei is 19 px and descent about 5, so the
// caps' top lies 4-5 px below a top anchor and their bottom 5 px above a
// bottom anchor.
INSTANTIATE_TEST_SUITE_P(
    Anchors, CanvasTextAlign,
    ::testing::Values(AlignCase{"LeftTop", kTaLeft | kTaTop, 100, 200, false, 50, 75, -1},
                      AlignCase{"CentreTop", kTaCenter | kTaTop, 0, 200, true, 50, 75, -1},
                      AlignCase{"RightTop", kTaRight | kTaTop, 0, 100, false, 50, 75, -1},
                      AlignCase{"LeftBaseline", kTaLeft | kTaBaseline, 100, 200, false, 25, 50, 49},
                      AlignCase{"RightBottom", kTaRight | kTaBottom, 0, 100, false, 20, 47, -1},
                      AlignCase{"CentreBottom", kTaCenter | kTaBottom, 0, 200, true, 20, 47, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasText, RightAndCentreAnchorsMatchTheExtent) {
    CairoCanvas canvas(300, 60);
    canvas.SelectFont(kLatin);
    const Size extent = canvas.GetTextExtent(kCaps);
    canvas.SetTextAlign(kTaRight);
    canvas.TextOut(150, 10, kCaps);
    const Rect right = InkBox(canvas, WholeCanvas(canvas));
    CairoCanvas left(300, 60);
    left.SelectFont(kLatin);
    left.TextOut(150 - extent.cx, 10, kCaps);
    EXPECT_EQ(InkBox(left, WholeCanvas(left)), right) << "right alignment shifts by the extent width";
}

// Chinese renders in WenQuanYi Micro Hei whatever face is asked for; each
// glyph is about one em wide and square.
TEST(CanvasText, ChineseGlyphsRenderAtTheirEmSize) {
    const struct {
        const char* face;
        int height;
    } cases[] = {{"", -16}, {"Arial", -24}, {"Tahoma", -32}, {"WenQuanYi Micro Hei", -20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height));
        CairoCanvas canvas(300, 80);
        canvas.SelectFont(Font{c.face, c.height, 400, false, false});
        const int em = -c.height;
        const Size extent = canvas.GetTextExtent("卫星信号");
        EXPECT_NEAR(extent.cx, 4 * em, 2);
        EXPECT_GE(extent.cy, em);
        EXPECT_LE(extent.cy, 2 * em);
        canvas.TextOut(10, 10, "卫星信号");
        const Rect ink = InkBox(canvas, WholeCanvas(canvas));
        EXPECT_GT(ink.Width(), 3 * em);
        EXPECT_LE(ink.Width(), 4 * em);
        EXPECT_GT(ink.Height(), em * 3 / 4);
        EXPECT_LE(ink.Height(), em + 1);
    }
}

TEST(CanvasText, FontHeightSignSelectsCellOrCharacterHeight) {
    CairoCanvas canvas(10, 10);
    // Positive: the whole cell (ascent + descent) is that tall.
    for (int h : {12, 20, 30}) {
        canvas.SelectFont(Font{"WenQuanYi Micro Hei", h, 400, false, false});
        EXPECT_NEAR(canvas.GetTextExtent("Hg").cy, h, 1) << h;
    }
    // Negative: the em is that tall and the cell taller.
    canvas.SelectFont(Font{"WenQuanYi Micro Hei", -30, 400, false, false});
    const int cell = canvas.GetTextExtent("Hg").cy;
    EXPECT_GT(cell, 32);
    EXPECT_LT(cell, 40);
    // Zero: a readable default.
    canvas.SelectFont(Font{"WenQuanYi Micro Hei", 0, 400, false, false});
    EXPECT_NEAR(canvas.GetTextExtent("Hg").cy, 16, 1);
}

TEST(CanvasText, WeightItalicAndUnderlineChangeTheGlyphs) {
    const auto render = [](const Font& font) {
        auto canvas = std::make_unique<CairoCanvas>(200, 40);
        canvas->SelectFont(font);
        canvas->TextOut(5, 5, "Wide text");
        return canvas;
    };
    const auto plain = render(kLatin);
    const Rect plainInk = InkBox(*plain, WholeCanvas(*plain));
    const auto inked = [](const CairoCanvas& c) {
        return 200 * 40 - canvastest::CountPixels(c, WholeCanvas(c), kWhite);
    };
    Font bold = kLatin;
    bold.weight = 700;
    EXPECT_GT(inked(*render(bold)), inked(*plain) * 6 / 5) << "bold strokes are heavier";
    Font italic = kLatin;
    italic.italic = true;
    const auto slanted = render(italic);
    EXPECT_NE(InkBox(*slanted, WholeCanvas(*slanted)), plainInk);
    Font underline = kLatin;
    underline.underline = true;
    const auto underlined = render(underline);
    const Rect underInk = InkBox(*underlined, WholeCanvas(*underlined));
    EXPECT_GT(underInk.bottom, plainInk.bottom);
}

TEST(CanvasText, OpaqueModeFillsTheTextBoxWithTheBackgroundColour) {
    for (int mode : {kOpaque, kTransparent}) {
        SCOPED_TRACE(mode);
        CairoCanvas canvas(100, 40);
        canvas.SelectFont(kLatin);
        canvas.SetBkColor(kYellow);
        canvas.SetBkMode(mode);
        canvas.SetTextColor(RGB(0, 0, 255));
        canvas.TextOut(10, 5, "i i");
        const Size extent = canvas.GetTextExtent("i i");
        const int yellow = canvastest::CountPixels(canvas, WholeCanvas(canvas), kYellow);
        if (mode == kOpaque) {
            EXPECT_EQ(InkBox(canvas, WholeCanvas(canvas)), (Rect{10, 5, 10 + extent.cx, 5 + extent.cy}));
            EXPECT_GT(yellow, extent.cx * extent.cy / 2);
        } else {
            EXPECT_EQ(yellow, 0);
        }
        EXPECT_GT(canvastest::CountPixels(canvas, WholeCanvas(canvas), RGB(0, 0, 255)), 10);
    }
}

struct DrawTextCase {
    const char* name;
    unsigned flags;
    // Expected placement of the ink in the rectangle {20, 20, 180, 80}.
    enum { Start, Middle, End } horizontal, vertical;
};

class CanvasDrawText : public ::testing::TestWithParam<DrawTextCase> {};

TEST_P(CanvasDrawText, PlacesSingleLineInTheRectangle) {
    const DrawTextCase& c = GetParam();
    const Rect rect{20, 20, 180, 80};
    CairoCanvas canvas(200, 100);
    canvas.SelectFont(kLatin);
    const int height = canvas.DrawText(kCaps, rect, c.flags);
    const int line = canvas.GetTextExtent(kCaps).cy;
    // Lowered single lines report where their bottom lies below the top.
    const bool lowered = (c.flags & kDtSingleLine) && c.vertical != DrawTextCase::Start;
    EXPECT_EQ(height, !lowered                             ? line
                      : c.vertical == DrawTextCase::Middle ? (rect.Height() - line) / 2 + line
                                                           : rect.Height());
    const Rect ink = InkBox(canvas, WholeCanvas(canvas));
    ASSERT_FALSE(ink.IsEmpty());
    switch (c.horizontal) {
        case DrawTextCase::Start: EXPECT_NEAR(ink.left, rect.left, 3); break;
        case DrawTextCase::Middle: EXPECT_NEAR((ink.left + ink.right) / 2, 100, 2); break;
        case DrawTextCase::End: EXPECT_NEAR(ink.right, rect.right, 3); break;
    }
    // The caps sit between the ascent (4-5 px of space above) and the
    // descent (about 5 px below).
    switch (c.vertical) {
        case DrawTextCase::Start: EXPECT_NEAR(ink.top, rect.top + 5, 2); break;
        case DrawTextCase::Middle: EXPECT_NEAR((ink.top + ink.bottom) / 2, 50, 3); break;
        case DrawTextCase::End: EXPECT_NEAR(ink.bottom, rect.bottom - 5, 2); break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, CanvasDrawText,
    ::testing::Values(
        DrawTextCase{"LeftTop", kDtLeft | kDtTop | kDtSingleLine, DrawTextCase::Start, DrawTextCase::Start},
        DrawTextCase{"CentreMiddle", kDtCenter | kDtVCenter | kDtSingleLine, DrawTextCase::Middle,
                     DrawTextCase::Middle},
        DrawTextCase{"RightBottom", kDtRight | kDtBottom | kDtSingleLine, DrawTextCase::End, DrawTextCase::End},
        // The header items' 0x8025 and the static text's 2082.
        DrawTextCase{"HeaderItem", 0x8025, DrawTextCase::Middle, DrawTextCase::Middle},
        DrawTextCase{"StaticRight", 2082, DrawTextCase::End, DrawTextCase::Start},
        // Vertical centring needs a single line.
        DrawTextCase{"VCenterMultiLine", kDtCenter | kDtVCenter, DrawTextCase::Middle, DrawTextCase::Start}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasDrawTextFit, LongTextIsClippedShortenedOrLetOutAsAsked) {
    const Rect rect{20, 10, 100, 40};
    const Rect outside[] = {{0, 0, 20, 50}, {100, 0, 300, 50}};
    const char* text = "A long line of text that does not fit";
    const struct {
        unsigned flags;
        bool spills;
    } cases[] = {{kDtSingleLine, false}, {kDtSingleLine | kDtEndEllipsis, false}, {kDtSingleLine | kDtNoClip, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        CairoCanvas canvas(300, 50);
        canvas.SelectFont(kLatin);
        canvas.DrawText(text, rect, c.flags);
        bool spilled = false;
        for (const Rect& r : outside) spilled |= !InkBox(canvas, r).IsEmpty();
        EXPECT_EQ(spilled, c.spills);
        EXPECT_GT(InkBox(canvas, rect).Width(), rect.Width() * 3 / 4);
    }
    // The ellipsis ends the line inside the rectangle instead of cutting a glyph.
    CairoCanvas clipped(300, 50), shortened(300, 50);
    for (CairoCanvas* c : {&clipped, &shortened}) c->SelectFont(kLatin);
    clipped.DrawText(text, rect, kDtSingleLine);
    shortened.DrawText(text, rect, kDtSingleLine | kDtEndEllipsis);
    EXPECT_LT(InkBox(shortened, rect).right, rect.right);
    EXPECT_EQ(InkBox(clipped, rect).right, rect.right);
}

TEST(CanvasDrawTextFit, WordBreakWrapsIntoLinesAndNewlinesBreakWithoutIt) {
    CairoCanvas canvas(200, 200);
    canvas.SelectFont(kLatin);
    const int line = canvas.GetTextExtent("x").cy;
    const Rect narrow{10, 10, 90, 190};
    const int wrapped = canvas.DrawText("one two three four five", narrow, kDtWordBreak);
    EXPECT_GE(wrapped, 3 * line);
    EXPECT_LE(InkBox(canvas, WholeCanvas(canvas)).right, narrow.right);

    CairoCanvas lines(200, 100);
    lines.SelectFont(kLatin);
    EXPECT_EQ(lines.DrawText("first\nsecond", {0, 0, 200, 100}, 0), 2 * line);
    EXPECT_EQ(lines.DrawText("first\nsecond", {0, 0, 200, 100}, kDtSingleLine), line);
}

// Without kDtNoPrefix "&&" shows one ampersand and "&x" underlines x.
TEST(CanvasDrawTextFit, PrefixCharactersFollowTheMnemonicRule) {
    const auto render = [](const char* text, unsigned flags) {
        auto canvas = std::make_unique<CairoCanvas>(120, 40);
        canvas->SelectFont(kLatin);
        canvas->DrawText(text, {0, 0, 120, 40}, flags | kDtSingleLine);
        return canvas;
    };
    const auto samePixels = [](const CairoCanvas& a, const CairoCanvas& b) {
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x)
                if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
        return true;
    };
    EXPECT_TRUE(samePixels(*render("A&&B", 0), *render("A&B", kDtNoPrefix)));
    EXPECT_FALSE(samePixels(*render("A&&B", kDtNoPrefix), *render("A&B", kDtNoPrefix)));
    const auto mnemonic = render("&File", 0);
    const auto plain = render("File", kDtNoPrefix);
    EXPECT_FALSE(samePixels(*mnemonic, *plain));
    const Rect m = InkBox(*mnemonic, WholeCanvas(*mnemonic)), p = InkBox(*plain, WholeCanvas(*plain));
    EXPECT_NEAR(m.left, p.left, 1);
    EXPECT_EQ(m.right, p.right) << "only the F is underlined";
    EXPECT_GT(m.bottom, p.bottom) << "the underline lies below the baseline";
}

TEST(CanvasText, InvalidUtf8IsShownWithReplacementCharacters) {
    CairoCanvas canvas(200, 40);
    canvas.SelectFont(kLatin);
    const std::string bad = "ab\xff\xfe" "cd";
    const std::string_view withNul("a\0b", 3);
    EXPECT_GT(canvas.GetTextExtent(withNul).cx, 0);
    EXPECT_GT(canvas.GetTextExtent(bad).cx, canvas.GetTextExtent("abcd").cx);
    canvas.TextOut(5, 5, bad);
    canvas.DrawText(bad, {0, 20, 200, 40}, 0);
    EXPECT_FALSE(InkBox(canvas, WholeCanvas(canvas)).IsEmpty());
    EXPECT_EQ(canvas.GetTextExtent(""), (Size{0, canvas.GetTextExtent("x").cy}));
}

}  // namespace
