// The vector's property sheet on screen: the general page "基线属性" and
// one "Baseline Solution" page per solution row (processing/ui).
#include "ui/model/StationSheetDlg.h"

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/propdlg.h>

#include "core/MessageBox.h"
#include "model/Vector.h"
#include "model/VectorSheetHandler.h"
#include "ui/processing/VectorPages.h"

namespace modelui {

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// The general page first, then one result page per solution row. OK takes
// the general page's values; a refused variance factor keeps the sheet open.
class VectorSheet final : public wxPropertySheetDialog {
public:
    VectorSheet(wxWindow* parent, const VectorGeneralPage& general, const std::vector<VectorResultPage>& results,
                const CVector& vector) {
        m_general.Load(general);
        m_results.resize(results.size());
        for (size_t i = 0; i < results.size(); ++i) m_results[i].Load(results[i]);
        Create(parent, wxID_ANY, Wx("基线属性"));
        CreateButtons(wxOK | wxCANCEL);
        // Scripts turn the pages through the book's id.
        GetBookCtrl()->SetId(1400);
        m_page = new CBlPropertyPage1(GetBookCtrl(), m_general);
        GetBookCtrl()->AddPage(m_page, Wx("基线属性"));
        for (BlResultPageForm& form : m_results)
            GetBookCtrl()->AddPage(new CBlResultPage(GetBookCtrl(), form, vector), Wx(form.tabTitle));
        SetTitle(Wx(m_page->Title()));
        LayoutDialog();
        Bind(wxEVT_BUTTON, &VectorSheet::OnOk, this, wxID_OK);
    }

    const BlPropertyPage1Form& General() const { return m_general; }

private:
    void OnOk(wxCommandEvent&) {
        std::string message;
        if (!m_page->TakeValues(message)) {
            GetBookCtrl()->SetSelection(0);
            ShowMessageBox(message, 1, false, false);
            return;
        }
        EndModal(wxID_OK);
    }

    BlPropertyPage1Form m_general;
    std::vector<BlResultPageForm> m_results;
    CBlPropertyPage1* m_page = nullptr;
};

}  // namespace

void InstallVectorSheet() {
    SetVectorSheetHandler([](VectorGeneralPage& general, const std::vector<VectorResultPage>& results,
                             const CVector& vector) {
        VectorSheet sheet(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, general, results, vector);
        if (sheet.ShowModal() != wxID_OK) return false;
        sheet.General().Store(general);
        return true;
    });
}

}  // namespace modelui
