// The painted controls no window of the program creates yet: the static
// text over its parent's background, the list box with large rows, the PNG
// pictures, the double buffer and the PNG button.
#include "controls/GdiPlusBitmap.h"
#include "controls/ListBoxEx.h"
#include "controls/MemoryDCEx.h"
#include "controls/PngButton.h"
#include "controls/TextExStatic.h"

#include "controls/testing/WxTestEnvironment.h"
#include "platform/testing/RecordingCanvas.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using platform::COLORREF;
using platform::RGB;
using vtest::CanvasOp;

// The colour of an opaque pixel of an ARGB32 surface, as RGB.
COLORREF PixelAt(cairo_surface_t* surface, int x, int y) {
    // Cairo may still hold drawing back; the pixels may be read directly only after a flush.
    cairo_surface_flush(surface);
    // The stride is in bytes and may exceed four times the width, so the row offset is added to
    // the byte pointer before the cast to 32-bit pixels.
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                        y * cairo_image_surface_get_stride(surface));
    // ARGB32 stores colours multiplied by their alpha, so these bytes are the true colour only
    // where alpha is 255.
    const uint32_t p = row[x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Tells an empty pixel from an opaque black one, which PixelAt reports alike.
uint32_t AlphaAt(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                        y * cairo_image_surface_get_stride(surface));
    return row[x] >> 24;
}

// An opaque PNG of one colour, written with Cairo's own PNG writer.
fs::path WritePng(const fs::path& path, int width, int height, double r, double g, double b) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return path;
}

// Gives each test a scratch folder for its files and a shown frame at the screen's origin with a
// known background, 10, 20, 30, the same colour the tests pass as the background or snapshot.
class PaintedExtrasTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = wxtest::MakeScratchFolder("vestrel-painted");
        m_frame = new wxFrame(nullptr, wxID_ANY, "painted", wxPoint(0, 0), wxSize(400, 300));
        m_frame->SetBackgroundColour(wxColour(10, 20, 30));
        m_frame->Show();
        // The frame has to be up before a test moves the real mouse over its children.
        wxtest::PumpEvents();
    }
    void TearDown() override {
        m_frame->Destroy();
        // Destroy only schedules a top-level window for deletion; handling events here lets that
        // happen before the next test opens its own frame.
        wxtest::PumpEvents();
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
    wxFrame* m_frame = nullptr;
};

TEST_F(PaintedExtrasTest, StaticTextPaintsOverTheSnapshotOrItsBackColourInItsAlignment) {
    auto* text = new CTextExStatic(m_frame, wxID_ANY, wxString::FromUTF8("基线"), wxPoint(0, 0), wxSize(120, 30));
    const struct {
        int alignment;
        unsigned flags;
    } cases[] = {{0, 0x821}, {1, 0x822}, {2, 0x820}};  // centre, right, left with no prefix on one line
    for (const auto& c : cases) EXPECT_EQ(CTextExStatic::AlignmentFlags(c.alignment), c.flags) << c.alignment;

    vtest::RecordingCanvas transparent({120, 30});
    // The second argument is the colour of the parent's snapshot, which a new control uses because
    // it starts out transparent.
    text->Paint(transparent, RGB(10, 20, 30));
    ASSERT_EQ(transparent.OpsOf(CanvasOp::Kind::Fill).size(), 1u);
    EXPECT_EQ(transparent.OpsOf(CanvasOp::Kind::Fill)[0].color, RGB(10, 20, 30)) << "the snapshot";
    const auto drawn = transparent.OpsOf(CanvasOp::Kind::DrawText);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "基线");
    EXPECT_EQ(drawn[0].flags, 0x820u);
    EXPECT_EQ(drawn[0].state.textColor, RGB(0, 128, 255));
    EXPECT_EQ(drawn[0].state.font, (platform::Font{"System", 22}));
    EXPECT_EQ(drawn[0].state.bkMode, platform::kTransparent);

    text->SetTransparent(false);
    // A new control already draws with the left flags but in light blue; it is the call to
    // SetAlignment that changes the text colour.
    text->SetAlignment(CTextExStatic::kLeft);
    text->SetTextFont(30, "Sans");
    vtest::RecordingCanvas filled({120, 30});
    text->Paint(filled, RGB(10, 20, 30));
    // The same snapshot colour was passed in, so this fill shows that an opaque control ignores
    // it.
    EXPECT_EQ(filled.OpsOf(CanvasOp::Kind::Fill)[0].color, RGB(250, 250, 200)) << "the back colour";
    EXPECT_EQ(filled.OpsOf(CanvasOp::Kind::DrawText)[0].state.textColor, RGB(0, 0, 200))
        << "left alignment turns the text dark blue";
    EXPECT_EQ(filled.OpsOf(CanvasOp::Kind::DrawText)[0].state.font, (platform::Font{"Sans", 30}));
}

// A click with the real mouse on the second row selects it; rows are
// drawn olive with white text when selected, pale yellow otherwise.
TEST_F(PaintedExtrasTest, ListBoxRowsAreLargeAndPaintedByTheirSelection) {
    auto* list = new CListBoxEx(m_frame, wxID_ANY, wxPoint(0, 0), wxSize(200, 200));
    list->Append("GPS");
    list->Append("北斗");
    list->SetItemHeight(40);
    wxtest::PumpEvents();
    wxUIActionSimulator mouse;
    // With rows 40 pixels high, y = 60 is the middle of the second row, which covers 40 to 79.
    mouse.MouseMove(list->ClientToScreen(wxPoint(50, 60)));
    wxtest::PumpEvents();
    mouse.MouseClick();
    wxtest::PumpEvents();
    EXPECT_EQ(list->GetSelection(), 1);

    const struct {
        int item;
        bool selected;
        COLORREF fill, text;
    } cases[] = {{0, false, RGB(250, 250, 220), RGB(0, 0, 0)}, {1, true, RGB(210, 210, 0), RGB(255, 255, 255)}};
    for (const auto& c : cases) {
        vtest::RecordingCanvas canvas({200, 40});
        // The selection is passed in and not read from the list, so both looks can be painted
        // whatever the click above selected.
        list->DrawRow(canvas, {0, 0, 200, 40}, c.item, c.selected);
        ASSERT_EQ(canvas.OpsOf(CanvasOp::Kind::Fill).size(), 1u);
        EXPECT_EQ(canvas.OpsOf(CanvasOp::Kind::Fill)[0].color, c.fill);
        const auto text = canvas.OpsOf(CanvasOp::Kind::DrawText);
        ASSERT_EQ(text.size(), 1u);
        EXPECT_EQ(text[0].text, list->Text(size_t(c.item)));
        EXPECT_EQ(text[0].state.textColor, c.text);
        // The text is inset by 10 pixels on the left and right, 200 - 10 = 190, and starts 9 below
        // the row's top, while its bottom stays on the row's edge.
        EXPECT_EQ(text[0].rect, (platform::Rect{10, 9, 190, 40}));
        EXPECT_EQ(text[0].flags, platform::kDtVCenter);
    }
    vtest::RecordingCanvas none({200, 40});
    list->DrawRow(none, {0, 0, 200, 40}, -1, false);
    EXPECT_TRUE(none.Ops().empty()) << "an item of index -1 draws nothing";
}

TEST_F(PaintedExtrasTest, PicturesLoadFromFilesAndBytes) {
    // Width and height differ so that swapping them would fail the checks.
    const fs::path png = WritePng(m_dir / "face.png", 7, 5, 1, 0, 0);
    CGdiPlusBitmap picture;
    ASSERT_TRUE(picture.Load(png.string()));
    EXPECT_EQ(picture.GetWidth(), 7);
    EXPECT_EQ(picture.GetHeight(), 5);
    EXPECT_EQ(PixelAt(picture.Surface(), 3, 2), RGB(255, 0, 0));
    // A failed load also drops the picture held before: the size falls back to 0 instead of
    // staying 7 by 5.
    EXPECT_FALSE(picture.Load((m_dir / "missing.png").string()));
    EXPECT_FALSE(picture.IsLoaded());
    EXPECT_EQ(picture.GetWidth(), 0);

    std::ifstream in(png, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CGdiPlusBitmapResource resource(bytes);
    EXPECT_EQ(resource.GetWidth(), 7);
    // The resource still holds the whole picture at this point, so the checks also show that the
    // failed load cleared it.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
    EXPECT_FALSE(resource.Load(cut)) << "a cut PNG loads nothing";
    EXPECT_FALSE(resource.IsLoaded());
}

TEST_F(PaintedExtrasTest, TheDoubleBufferReachesItsTargetOnlyInsideItsAreaWhenItEnds) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 50, 40);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    {
        // The area is given as left, top, right, bottom, and true copies the target's pixels into
        // the buffer first. The buffer is written back when it is destroyed at the closing brace,
        // so the block's extent decides when the target changes.
        CMemoryDCEx buffer(cr, {10, 10, 30, 30}, true);
        ASSERT_TRUE(buffer.IsBuffered());
        // Drawn in the target's coordinates, over more than the area.
        cairo_rectangle(buffer.Context(), 20, 0, 30, 40);
        cairo_set_source_rgb(buffer.Context(), 1, 0, 0);
        cairo_fill(buffer.Context());
        EXPECT_EQ(PixelAt(target, 25, 15), RGB(0, 0, 255)) << "nothing reaches the target before the end";
    }
    // The red rectangle spans x 20 to 50 and the area x 10 to 30, so only 20 to 30 turns red. x =
    // 25 lies in both, 15 in the area alone and 35 in the rectangle alone.
    EXPECT_EQ(PixelAt(target, 25, 15), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(target, 15, 15), RGB(0, 0, 255)) << "the copied background stays";
    EXPECT_EQ(PixelAt(target, 35, 15), RGB(0, 0, 255)) << "outside the area nothing changes";
    {
        // Without the copied background the area starts empty.
        CMemoryDCEx buffer(cr, {0, 0, 5, 5}, false);
    }
    // The untouched buffer replaces the blue with transparent pixels; blending it over the target
    // would have left alpha at 255. The pixel at 7, 7 is outside the area and keeps its own.
    EXPECT_EQ(AlphaAt(target, 2, 2), 0u);
    EXPECT_EQ(AlphaAt(target, 7, 7), 255u);
    // The context is released only after both buffers have ended, because each of them writes back
    // through it.
    cairo_destroy(cr);
    cairo_surface_destroy(target);

    // A printout is drawn on straight.
    cairo_surface_t* pdf = cairo_pdf_surface_create((m_dir / "print.pdf").c_str(), 100, 100);
    cairo_t* printer = cairo_create(pdf);
    {
        // For a PDF surface the class hands out the caller's own context, so the drawing goes into
        // the document directly and nothing is left to copy at the end.
        CMemoryDCEx buffer(printer, {0, 0, 100, 100}, false);
        EXPECT_FALSE(buffer.IsBuffered());
        EXPECT_EQ(buffer.Context(), printer);
    }
    cairo_destroy(printer);
    cairo_surface_destroy(pdf);
}

TEST_F(PaintedExtrasTest, PngButtonRendersItsFourLooksAndClicksWithTheMouse) {
    // The channels are given as n / 255 so that they land on the whole byte values 100, 150 and
    // 200, from which the expected looks are computed.
    const fs::path png = WritePng(m_dir / "button.png", 40, 24, 100 / 255.0, 150 / 255.0, 200 / 255.0);
    auto* button = new CPngButton(m_frame, 77, wxPoint(20, 20));
    EXPECT_FALSE(button->AddImageFromFile((m_dir / "missing.png").string()));
    EXPECT_EQ(button->ImageCount(), 0u);
    ASSERT_TRUE(button->AddImageFromFile(png.string()));
    EXPECT_EQ(button->GetSize(), wxSize(40, 24)) << "the first image sizes the button";

    using Look = CPngButton::Look;
    const uint32_t background = 0x0A141E;  // RGB(10,20,30)
    // Hover works on a 0 to 1 scale, so 0.05 adds 12.75: 100 x 1.05 + 12.75 = 117.75, shown as
    // 118, and 200 gives 222.75, shown as 223. Disabled grey is 30 + 88.5 + 22 = 140.5, shown as
    // 141.
    const struct {
        Look look;
        int x, y;
        COLORREF colour;
    } cases[] = {
        {Look::Normal, 0, 0, RGB(100, 150, 200)},
        {Look::Pressed, 0, 0, RGB(10, 20, 30)},  // moved one pixel: the background shows
        {Look::Pressed, 1, 1, RGB(100, 150, 200)},
        {Look::Hover, 5, 5, RGB(118, 170, 223)},     // x 1.05 + 0.05
        {Look::Disabled, 5, 5, RGB(141, 141, 141)},  // 0.3 R + 0.59 G + 0.11 B
    };
    CGdiPlusBitmap picture(png.string());
    for (const auto& c : cases) {
        // The caller owns the returned surface and has to destroy it, as the loop does after
        // reading one pixel.
        cairo_surface_t* look = CPngButton::RenderLook(picture.Surface(), c.look, background);
        EXPECT_EQ(PixelAt(look, c.x, c.y), c.colour) << int(c.look) << " at " << c.x;
        cairo_surface_destroy(look);
    }

    // One image is in already, so nine more reach the limit of ten.
    for (int i = 1; i < 10; ++i) ASSERT_TRUE(button->AddImageFromFile(png.string()));
    EXPECT_FALSE(button->AddImageFromFile(png.string())) << "an eleventh image is refused";
    EXPECT_EQ(button->ImageCount(), 10u);

    int clicks = 0;
    // The comparison adds 1 only for this button's id, so an event from another control would not
    // be counted.
    m_frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) { clicks += event.GetId() == 77; });
    wxUIActionSimulator mouse;
    // The point is the middle of the 40 by 24 button, in its own coordinates. The events must be
    // handled before the look is read, since hover starts only when the move arrives.
    mouse.MouseMove(button->ClientToScreen(wxPoint(20, 12)));
    wxtest::PumpEvents();
    EXPECT_EQ(button->CurrentLook(), Look::Hover);
    mouse.MouseClick();
    wxtest::PumpEvents();
    EXPECT_EQ(clicks, 1);
    button->EnableButton(false);
    // The pointer still rests on the button, so disabled takes precedence over hover.
    EXPECT_EQ(button->CurrentLook(), Look::Disabled);
    // Asserted, not expected, because PixelAt reads through the pointer. Unlike the result of
    // RenderLook, this surface is not destroyed here.
    ASSERT_NE(button->Rendered(0, Look::Disabled), nullptr);
    EXPECT_EQ(PixelAt(button->Rendered(0, Look::Disabled), 5, 5), RGB(141, 141, 141));
}

}  // namespace
