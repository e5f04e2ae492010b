// The vector's property sheet on screen: the general page and one result
// page per solution row, each with the position-error window.
#include "model/ui/StationSheetDlg.h"

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/propdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "model/Vector.h"
#include "model/VectorSheetHandler.h"
#include "platform/CairoCanvas.h"
#include "platform/Text.h"

namespace modelui {

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// The vector's position-error plot inside a result page; the four check
// boxes of the page choose the curves.
class CBaselineResultWnd final : public wxPanel {
public:
    CBaselineResultWnd(wxWindow* parent, const CVector& vector, bool shown)
        : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(420, 200)), m_vector(vector), m_shown(shown) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CBaselineResultWnd::OnPaint, this);
    }
    bool north = true, east = true, height = true, spread = true;

private:
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(GetBackgroundColour());
        dc.Clear();
        const wxSize size = GetClientSize();
        if (!m_shown || size.x <= 0 || size.y <= 0) return;
        platform::CairoCanvas canvas(size.x, size.y);
        m_vector.DrawPositionErrors(&canvas, {0, 0, size.x, size.y}, north, east, height, spread);
        canvas.FrameRect({0, 0, size.x, size.y}, platform::Brush::Solid(platform::RGB(0, 0, 0)));
        const platform::PixelView p = canvas.Pixels();
        wxImage image(p.width, p.height);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const platform::COLORREF c = p.At(x, y);
                image.SetRGB(x, y, platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c));
            }
        dc.DrawBitmap(wxBitmap(image), 0, 0);
    }
    const CVector& m_vector;
    bool m_shown;
};

class VectorSheet final : public wxPropertySheetDialog {
public:
    VectorSheet(wxWindow* parent, VectorGeneralPage& general, const std::vector<VectorResultPage>& results,
                const CVector& vector)
        : m_general(general) {
        Create(parent, wxID_ANY, Wx("基线属性"));
        CreateButtons(wxOK | wxCANCEL);
        AddGeneralPage();
        for (const VectorResultPage& r : results) AddResultPage(r, vector);
        LayoutDialog();
    }

    void TakeValues() {
        const int entry = m_choice->GetSelection();
        m_general.chosenEntry = entry <= 0 ? 0 : m_general.choices[static_cast<size_t>(entry)];
        m_general.used = m_used->GetValue() ? 1 : 0;
        double factor = m_general.varianceFactor;
        if (m_factor->GetValue().ToCDouble(&factor)) m_general.varianceFactor = factor;
    }

private:
    void AddGeneralPage() {
        auto* page = new wxPanel(GetBookCtrl());
        auto* grid = new wxFlexGridSizer(2, 6, 6);
        const auto row = [&](const char* label, wxWindow* control) {
            grid->Add(new wxStaticText(page, wxID_ANY, Wx(label)), 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(control, 1, wxEXPAND);
        };
        const auto text = [&](const std::string& s) {
            return new wxTextCtrl(page, wxID_ANY, Wx(s), wxDefaultPosition, wxSize(320, -1), wxTE_READONLY);
        };
        row("基线", text(m_general.title));
        row("起点", text(m_general.startMarker + "  " + m_general.startPath));
        row("终点", text(m_general.endMarker + "  " + m_general.endPath));
        m_choice = new wxChoice(page, wxID_ANY);
        for (size_t i = 0; i < m_general.choices.size(); ++i)
            m_choice->Append(i == 0 ? Wx("自动") : Wx(platform::Format("%d", m_general.choices[i])));
        int selected = 0;
        for (size_t i = 1; i < m_general.choices.size(); ++i)
            if (m_general.choices[i] == m_general.chosenEntry) selected = static_cast<int>(i);
        m_choice->SetSelection(selected);
        row("解", m_choice);
        m_used = new wxCheckBox(page, wxID_ANY, Wx("参与基线处理及网平差"));
        m_used->SetValue(m_general.used != 0);
        row("", m_used);
        m_factor = new wxTextCtrl(page, wxID_ANY, Wx(platform::Format("%g", m_general.varianceFactor)));
        row("网平差方差因子", m_factor);
        page->SetSizer(grid);
        GetBookCtrl()->AddPage(page, Wx("常规"));
    }

    void AddResultPage(const VectorResultPage& r, const CVector& vector) {
        auto* page = new wxPanel(GetBookCtrl());
        auto* column = new wxBoxSizer(wxVERTICAL);
        auto* grid = new wxFlexGridSizer(4, 4, 6);
        const std::pair<const char*, std::string> fields[] = {
            {"RMS", r.rms},         {"Ratio", r.ratio},      {"dX", r.dX},
            {"dY", r.dY},           {"dZ", r.dZ},            {"距离", r.length},
            {"平距", r.horizontalDistance}, {"高差", r.heightDifference}, {"方位角", r.azimuth},
            {"高度角", r.elevation}};
        for (const auto& [label, value] : fields) {
            grid->Add(new wxStaticText(page, wxID_ANY, Wx(label)), 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(new wxTextCtrl(page, wxID_ANY, Wx(value), wxDefaultPosition, wxDefaultSize, wxTE_READONLY));
        }
        column->Add(grid, 0, wxALL, 4);
        auto* plot = new CBaselineResultWnd(page, vector, r.ratioMark != 0);
        auto* boxes = new wxBoxSizer(wxHORIZONTAL);
        const std::pair<const char*, bool CBaselineResultWnd::*> curves[] = {
            {"北", &CBaselineResultWnd::north},
            {"东", &CBaselineResultWnd::east},
            {"高", &CBaselineResultWnd::height},
            {"RMS", &CBaselineResultWnd::spread}};
        for (const auto& [label, member] : curves) {
            auto* box = new wxCheckBox(page, wxID_ANY, Wx(label));
            box->SetValue(true);
            box->Bind(wxEVT_CHECKBOX, [plot, member = member, box](wxCommandEvent&) {
                plot->*member = box->GetValue();
                plot->Refresh();
            });
            boxes->Add(box, 0, wxALL, 4);
        }
        column->Add(boxes);
        column->Add(plot, 1, wxEXPAND | wxALL, 4);
        page->SetSizer(column);
        GetBookCtrl()->AddPage(page, Wx(platform::Format("解 %d", r.type)));
    }

    VectorGeneralPage& m_general;
    wxChoice* m_choice = nullptr;
    wxCheckBox* m_used = nullptr;
    wxTextCtrl* m_factor = nullptr;
};

}  // namespace

void InstallVectorSheet() {
    SetVectorSheetHandler([](VectorGeneralPage& general, const std::vector<VectorResultPage>& results,
                             const CVector& vector) {
        VectorSheet sheet(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, general, results, vector);
        if (sheet.ShowModal() != wxID_OK) return false;
        sheet.TakeValues();
        return true;
    });
}

}  // namespace modelui
