/*
 * Plots one quality curve of the current object and lets the user step through its curves.
 * ShowObject fills the choice list and m_keys in step, so that row i of the list stands for
 * m_keys[i]. The list and the keyboard both change m_key and ask for a repaint, and OnPaint hands
 * that key to the object, which draws the curve itself. The object is not owned, so ShowObject
 * must be given another one, or null, before it is deleted.
 */
#include "shell/frame/QualityWnd.h"

#include "core/Satellites.h"
#include "model/MyObject.h"
#include "platform/CairoCanvas.h"

#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <memory>

namespace {
constexpr int kMargin = 20;
constexpr size_t kMaxCurves = 801;
}  // namespace

// The signal only adds a suffix: satellite text "G05" with signal 106 becomes "G05  L1", with
// signal 0 it stays "G05", and a code outside the list gets "UNKNOWN".
std::string CQualityWnd::CurveName(int satellite, int signal) {
    if (satellite == 0) return "All";
    std::string name = FormatPrn(satellite);
    switch (signal) {
        case 0: break;
        case 106: name += "  L1"; break;
        case 107: name += "  L2"; break;
        case 108: name += "  L5"; break;
        case 109: name += "  IONO"; break;
        default: name += "  UNKNOWN"; break;
    }
    return name;
}

CQualityWnd::CQualityWnd(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE) {
    // wxAutoBufferedPaintDC needs this style; OnPaint then has to fill the whole background
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_curves = new wxChoice(this, 323, wxDefaultPosition, wxSize(80, -1));
    m_curves->Append(wxString::FromUTF8("应用"));
    m_curves->SetSelection(0);
    m_curves->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        const int row = m_curves->GetSelection();
        // The placeholder row added above has no entry in m_keys, so choosing it leaves the key as
        // it is.
        if (row >= 0 && size_t(row) < m_keys.size()) m_key = m_keys[size_t(row)];
        Refresh();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        m_curves->Move(GetClientSize().GetWidth() - 80, 0);
        Refresh();
        event.Skip();
    });
    Bind(wxEVT_PAINT, &CQualityWnd::OnPaint, this);
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        switch (event.GetKeyCode()) {
            case WXK_END:
            case WXK_RIGHT: NextCurve(); break;
            case WXK_HOME:
            case WXK_LEFT: PreviousCurve(); break;
            default: event.Skip();
        }
    });
}

void CQualityWnd::ShowObject(CMyObject* object) {
    m_object = object;
    m_curves->Clear();
    m_keys.clear();
    if (!object) {
        m_key = 0;
        m_shownParent = nullptr;
        Refresh();
        return;
    }
    // Kinematic baselines and their epochs have no curves to choose.
    const int type = object->GetObjectType();
    if (type != kObjectTypeBaseline && type != kObjectTypeRecord) {
        std::vector<SatBandPair> pairs;
        std::vector<int> positions;
        object->ListShownSatellites(pairs, positions);
        // Pairs and positions are read side by side, so the loop ends with the shorter of the two
        // or at the cap.
        for (size_t i = 0; i < pairs.size() && i < kMaxCurves && i < positions.size(); ++i) {
            m_curves->Append(wxString::FromUTF8(CurveName(pairs[i].satellite, pairs[i].band)));
            m_keys.push_back(positions[i]);
        }
        if (!m_keys.empty()) m_curves->SetSelection(0);
    }
    CMyObject* parent = object->GetParent();
    // Moving to a sibling, an object with the same parent, keeps the chosen key so the same curve
    // can be compared. A new parent, or none, starts again at key 0.
    if (!parent || parent != m_shownParent) {
        m_shownParent = parent;
        m_key = 0;
    }
    Refresh();
}

void CQualityWnd::SelectKey(int key) {
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] == key) {
            m_curves->SetSelection(int(i));
            return;
        }
    }
    // A key without a row clears the list's selection; m_key itself is not touched.
    m_curves->SetSelection(wxNOT_FOUND);
}

void CQualityWnd::NextCurve() {
    if (!m_object) return;
    const int next = m_object->NextShownSatellite(m_key);
    // Going forward, a result of 0 or less keeps the present key. PreviousCurve also accepts 0, so
    // stepping back can reach key 0.
    if (next > 0) m_key = next;
    SelectKey(m_key);
    Refresh();
}

void CQualityWnd::PreviousCurve() {
    if (!m_object) return;
    const int previous = m_object->PrevShownSatellite(m_key);
    if (previous >= 0) m_key = previous;
    SelectKey(m_key);
    Refresh();
}

void CQualityWnd::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const wxSize size = GetClientSize();
    // The background is already cleared here, so a missing object or a window of 40 pixels or less
    // leaves a white page.
    if (!m_object || size.GetWidth() <= 2 * kMargin || size.GetHeight() <= 2 * kMargin) return;
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    // The cast holds only where wxGraphicsContext draws with Cairo, as its native context is a
    // cairo_t there.
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr) return;
    platform::CairoCanvas canvas(cr, size.GetWidth(), size.GetHeight());
    // The rectangle holds edges, not a size: a 400 by 300 window gives 20, 20, 380, 280.
    const platform::Rect area{kMargin, kMargin, size.GetWidth() - kMargin, size.GetHeight() - kMargin};
    m_object->DrawQualityPlot(&canvas, area, m_key, m_scale, m_plotStart);
}
