// The white toolbar: its art paints the bar's background (plain or not)
// pure white over whatever was there, and the bar uses that art.
#include "controls/MyToolBar.h"

#include "controls/testing/WxTestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

namespace {

// Paints a red bitmap with one of the art's background operations and
// counts the pixels inside the rectangle that are not white.
int NonWhitePixels(bool plain) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bar");
    wxBitmap bitmap(60, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxRED_BRUSH);
        dc.Clear();
        CWhiteToolBarArt art;
        const wxRect rect(0, 0, 60, 24);
        if (plain)
            art.DrawPlainBackground(dc, frame, rect);
        else
            art.DrawBackground(dc, frame, rect);
    }
    frame->Destroy();
    const wxImage image = bitmap.ConvertToImage();
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            count += !(image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255);
    return count;
}

}  // namespace

TEST(MyToolBar, TheBackgroundIsPlainWhite) {
    EXPECT_EQ(NonWhitePixels(false), 0);
    EXPECT_EQ(NonWhitePixels(true), 0);
}

TEST(MyToolBar, TheBarPaintsWithTheWhiteArt) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bar");
    auto* bar = new CMyToolBar(frame, wxID_ANY);
    EXPECT_NE(dynamic_cast<CWhiteToolBarArt*>(bar->GetArtProvider()), nullptr);
    frame->Destroy();
}
