/*
 * Shows a vector's general page and its solution pages, each built from a form that was loaded
 * beforehand. The general page keeps edits in its controls until TakeValues copies them into the
 * form. A solution page writes each curve click straight into its form and repaints the plot,
 * which reads the same form while painting. The pages and the plot hold references, so the forms
 * and the vector must outlive these windows.
 */
#include "ui/processing/VectorPages.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/Label.h"
#include "model/Vector.h"
#include "platform/CairoCanvas.h"
#include "ui/processing/ProcessSettingsForm.h"

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

}  // namespace

// The vector's position-error plot: the page's four check buttons choose
// the curves.
class CBaselineResultWnd final : public wxPanel {
public:
    CBaselineResultWnd(wxWindow* parent, const CVector& vector, const BlResultPageForm& form)
        : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(420, 200), wxTAB_TRAVERSAL | wxCLIP_SIBLINGS),
          m_vector(vector), m_form(form) {
        SetName("Tracker");
        // wxAutoBufferedPaintDC requires this style; the background is then not erased separately,
        // and OnPaint has to fill it.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CBaselineResultWnd::OnPaint, this);
    }

private:
    void OnPaint(wxPaintEvent&) {
        // The background is cleared before the early return below, so a page without a solution
        // shows an empty area instead of stale pixels.
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(GetBackgroundColour());
        dc.Clear();
        const wxSize size = GetClientSize();
        // A window can be painted while it has no area; returning here avoids making a canvas and
        // a bitmap of zero size.
        if (!m_form.hasSolution || size.x <= 0 || size.y <= 0) return;
        // The curves are drawn off screen at the size of the client area and copied to the window
        // afterwards, so a resize needs no stored bitmap.
        platform::CairoCanvas canvas(size.x, size.y);
        // The plot's "north, east, height, spread" are the page's 北, 东, 高, RMS.
        m_vector.DrawPositionErrors(&canvas, {0, 0, size.x, size.y}, m_form.north, m_form.east, m_form.height,
                                    m_form.rms);
        // Drawn after the curves, so the black border stays on top of them.
        canvas.FrameRect({0, 0, size.x, size.y}, platform::Brush::Solid(platform::RGB(0, 0, 0)));
        const platform::PixelView p = canvas.Pixels();
        wxImage image(p.width, p.height);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                // The canvas packs a pixel into one COLORREF while wxImage wants separate
                // channels, hence the copy pixel by pixel.
                const platform::COLORREF c = p.At(x, y);
                image.SetRGB(x, y, platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c));
            }
        dc.DrawBitmap(wxBitmap(image), 0, 0);
    }

    const CVector& m_vector;
    // Read anew at each paint, so after a switch flips a Refresh is all the plot needs.
    const BlResultPageForm& m_form;
};

CBlPropertyPage1::CBlPropertyPage1(wxWindow* parent, BlPropertyPage1Form& form) : wxPanel(parent), m_form(form) {
    using namespace vecpage;
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    // Adds the two cells of one grid row; the check box row passes an empty label to keep the
    // columns aligned.
    const auto row = [&](const char* label, wxWindow* control) {
        grid->Add(new wxStaticText(this, wxID_ANY, Wx(label)), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    };
    row("起点文件:", new wxTextCtrl(this, kStartFile, Wx(form.startFile), wxDefaultPosition, wxSize(360, -1),
                                    wxTE_READONLY));
    row("终点文件:", new wxTextCtrl(this, kEndFile, Wx(form.endFile), wxDefaultPosition, wxSize(360, -1),
                                    wxTE_READONLY));
    row("起始站点:", new wxStaticText(this, kStartStation, Wx(form.startStation)));
    row("终止站点:", new wxStaticText(this, kEndStation, Wx(form.endStation)));
    m_solution = new wxChoice(this, kSolution);
    // The names are in the order of the form's codes, so the list's selection can serve directly
    // as the index into codes.
    for (const std::string& name : form.names) m_solution->Append(Wx(name));
    m_solution->SetSelection(form.selection);
    row("网平差选用的基线解", m_solution);
    m_takePart = new wxCheckBox(this, kTakePart, Wx("参与基线处理及网平差"));
    m_takePart->SetValue(form.takePart != 0);
    row("", m_takePart);
    m_factor = new wxTextCtrl(this, kVarianceFactor, Wx(FormatRealText(form.varianceFactor)));
    row("网平差方差因子", m_factor);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 0, wxEXPAND | wxALL, 8);
    SetSizer(outer);
}

// The factor is tested first: when it is refused, the function returns before the selection and
// the switch are copied, and the form keeps its earlier values.
bool CBlPropertyPage1::TakeValues(std::string& message) {
    message = m_form.TakeFactorText(m_factor->GetValue().utf8_string());
    if (!message.empty()) return false;
    // May be -1 when nothing is selected; Store turns that into the automatic solution.
    m_form.selection = m_solution->GetSelection();
    m_form.takePart = m_takePart->GetValue() ? 1 : 0;
    return true;
}

CBlResultPage::CBlResultPage(wxWindow* parent, BlResultPageForm& form, const CVector& vector)
    : wxPanel(parent), m_form(form) {
    using namespace vecpage;
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Four columns hold two label and value pairs per row, so the ten fields below fill five rows.
    // The type name is not among them; it gets its own red label under the grid.
    auto* grid = new wxFlexGridSizer(4, 4, 12);
    const std::pair<int, const char*> fields[] = {
        {kDx, "DX"},          {kDy, "DY"},           {kDz, "DZ"},          {kRms, "中误差"},
        {kSlant, "斜距"},     {kHorizontal, "平距"}, {kHeightDifference, "高差"}, {kAzimuth, "方位角"},
        {kElevation, "高度角"}, {kRatio, "Ratio"}};
    for (const auto& [id, label] : fields) {
        grid->Add(new wxStaticText(this, wxID_ANY, Wx(label)), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(new wxStaticText(this, id, Wx(form.TextOf(id))), 0, wxALIGN_CENTER_VERTICAL);
    }
    column->Add(grid, 0, wxALL, 8);
    auto* name = new CLabel(this, kTypeName, Wx(form.tabTitle));
    name->SetFontName("Arial").SetFontSize(14).SetTextColor(wxColour(255, 0, 0));
    column->Add(name, 0, wxLEFT | wxRIGHT, 8);
    m_plot = new CBaselineResultWnd(this, vector, form);
    auto* boxes = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> curves[] = {{kEast, "东"}, {kNorth, "北"}, {kHeight, "高"}, {kCurveRms, "RMS"}};
    for (const auto& [id, label] : curves) {
        auto* box = new wxCheckBox(this, id, Wx(label));
        // Set from the form, so the boxes agree with the curves from the first paint on.
        box->SetValue(form.IsOn(id));
        // Without a solution there is nothing to switch.
        box->Show(form.hasSolution);
        box->Bind(wxEVT_CHECKBOX, [this, id = id, box](wxCommandEvent&) {
            // Flip only toggles, so it is called just when the form and the box disagree. With the
            // form on and the box now off, one flip makes both off; if they already agree, nothing
            // changes.
            if (m_form.IsOn(id) != box->GetValue()) m_form.Flip(id);
            m_plot->Refresh();
        });
        boxes->Add(box, 0, wxALL, 4);
    }
    column->Add(boxes);
    // The plot is the only item with a stretch factor, so it takes all the extra height of the
    // page.
    column->Add(m_plot, 1, wxEXPAND | wxALL, 4);
    SetSizer(column);
}
