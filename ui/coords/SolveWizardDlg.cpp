// The four- and seven-parameter wizards on screen: the choice of the two
// systems, one page per common point and the result page, each a modal
// dialog over CSolveWizard.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/coords/dialogs/SolveWizard.h"
#include "ui/coords/CoordDialogsUi.h"
#include "core/MessageBox.h"

namespace coordsui {

namespace {

// Drives a CSolveWizard from modal dialogs that do no solving themselves. RunSolveWizard owns the
// wizard for one run and shows it to the systems page and the result page, while a point page
// edits a CSolvePointPage through a reference. Control travels as button codes: a point page
// records which button closed it, and LeavePage turns that code and the edited page into the next
// step, which is another page, the solution or the end. The system names must be stored before the
// first point page, because its headings are read back from the wizard.
wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

// kTextA1, kTextB1, kLabelA1 and kLabelB1 each start a run of three ids, as the point page adds 0
// to 2 for the coordinate: kTextA1 covers 1028 to 1030, kLabelB1 1037 to 1039. The runs touch, so
// a fourth field per side would collide with the next run.
enum WizardId {
    kListA = 1185, kListB = 1186, kView = 1190,
    kName = 1025, kValid = 1027, kTextA1 = 1028, kTextB1 = 1031, kLabelA1 = 1034, kLabelB1 = 1037,
    kNext = 1122, kBack = 1123, kKindA = 1201, kKindB = 1202, kSystemA = 1206, kSystemB = 1207,
};

// Step 1: system A and system B from the library.
class CSystemsPage : public wxDialog {
public:
    // The wizard is only read while the dialog is built; afterwards the two lists hold all the
    // state that Name needs.
    CSystemsPage(wxWindow* parent, const CSolveWizard& wizard)
        : wxDialog(parent, wxID_ANY, Wx(wizard.Kind() == SolveWizardKind::Four ? "4-参数求解" : "7参数求解:步骤 I")) {
        const bool four = wizard.Kind() == SolveWizardKind::Four;
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // The formulas are display text and nothing here calculates from them, so a change to the
        // solver's signs has to be carried over by hand.
        const char* intro = four ? "求解已知点与WGS-84之间的平移、旋转和比例关系. \n\n"
                                   "x2 = x1 + dx + k·(cos a·Δx − sin a·Δy)\n"
                                   "y2 = y1 + dy + k·(sin a·Δx + cos a·Δy)"
                                 : "下面的公式是求系统A到系统B之间转换七参数\n\n"
                                   "X2 = Δx + (1 + k)·X1 + εz·Y1 − εy·Z1\n"
                                   "Y2 = Δy + (1 + k)·Y1 − εz·X1 + εx·Z1\n"
                                   "Z2 = Δz + (1 + k)·Z1 + εy·X1 − εx·Y1\n\n"
                                   "选择两个系统中的椭球参数\n请从已知的坐标系中选择系统A和系统B: ";
        sizer->Add(new wxStaticText(this, wxID_ANY, Wx(intro)), 0, wxALL, 10);
        const std::vector<std::string> names = wizard.SystemNames();
        wxArrayString items;
        for (const std::string& name : names) items.Add(Wx(name));
        const char* labels[] = {four ? "坐标系统 A (WGS84)" : "坐标系统A", four ? "坐标系统 B" : "坐标系统B"};
        auto* lists = new wxFlexGridSizer(2, 2, 6, 10);
        for (int side = 0; side < 2; ++side) {
            lists->Add(new wxStaticText(this, wxID_ANY, Wx(labels[side])), 0, wxALIGN_CENTER_VERTICAL);
            m_lists[side] = new wxChoice(this, side == 0 ? kListA : kListB, wxDefaultPosition, wxSize(240, -1), items);
            // PresetIndex counts in the order of SystemNames, which is also the order of the
            // items. A negative preset leaves the list without a selection.
            if (wizard.PresetIndex(side) >= 0) m_lists[side]->SetSelection(wizard.PresetIndex(side));
            lists->Add(m_lists[side], 1, wxEXPAND);
        }
        sizer->Add(lists, 0, wxLEFT | wxRIGHT, 10);
        const char* note = four ? "注意:  1. 已知点必须在当前坐标系统下 \n         2. WGS-84坐标必须为自由网平差后的结果. \n\n"
                                  "下式表示1、2两点在WGS84与当前坐标系之间的转换关系， \n其中点1为转换原点。"
                                : "点击下一步输入已知点的坐标(至少三个已知点)";
        sizer->Add(new wxStaticText(this, wxID_ANY, Wx(note)), 0, wxALL, 10);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        // No handler is bound for these two: wxDialog itself ends the modal loop for the standard
        // ids and returns the id.
        buttons->Add(new wxButton(this, wxID_OK, Wx("&确定")), 0, wxRIGHT, 6);
        buttons->Add(new wxButton(this, wxID_CANCEL, Wx("&取消")));
        sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
        SetSizerAndFit(sizer);
    }

    // Read after ShowModal has returned, while the dialog object still exists. The text is empty
    // when nothing was selected.
    std::string Name(int side) const { return m_lists[side]->GetStringSelection().utf8_string(); }

private:
    wxChoice* m_lists[2] = {};
};

// Step 2: one common point.
class CPointPage : public wxDialog {
public:
    // Keeps a reference to the caller's page, which must outlive the dialog. Changes of coordinate
    // type and of the valid box reach the page at once; the typed texts wait for Leave.
    CPointPage(wxWindow* parent, CSolvePointPage& page, const std::string& systemA, const std::string& systemB)
        : wxDialog(parent, wxID_ANY, Wx(page.Caption())), m_page(page) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        auto* head = new wxBoxSizer(wxHORIZONTAL);
        head->Add(new wxStaticText(this, wxID_ANY, Wx("名称:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        m_name = new wxTextCtrl(this, kName, Wx(page.Point().name), wxDefaultPosition, wxSize(160, -1));
        head->Add(m_name, 0, wxRIGHT, 16);
        m_valid = new wxCheckBox(this, kValid, Wx("有效"));
        m_valid->SetValue(page.Point().valid != 0);
        head->Add(m_valid, 0, wxALIGN_CENTER_VERTICAL);
        sizer->Add(head, 0, wxALL, 10);

        auto* sides = new wxBoxSizer(wxHORIZONTAL);
        // Rows are sides and columns are coordinates, matching m_texts, so one loop can build both
        // groups. Leave uses the same arrangement to write the texts back.
        const std::string* texts[2][3] = {{&page.Point().a1, &page.Point().a2, &page.Point().a3},
                                          {&page.Point().b1, &page.Point().b2, &page.Point().b3}};
        // The position in this list is the number passed to SetKind and expected from
        // CommonPointKindOf, so the entries cannot be reordered on their own.
        const wxString kinds[] = {"BLH", "xyH", "XYZ"};
        for (int side = 0; side < 2; ++side) {
            auto* box = new wxStaticBoxSizer(wxVERTICAL, this, Wx(side == 0 ? "坐标系统A" : "坐标系统B"));
            box->Add(new wxStaticText(box->GetStaticBox(), side == 0 ? kSystemA : kSystemB,
                                      Wx(side == 0 ? systemA : systemB)), 0, wxBOTTOM, 6);
            auto* grid = new wxFlexGridSizer(2, 4, 6);
            grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, Wx("坐标类型 ")), 0, wxALIGN_CENTER_VERTICAL);
            m_kinds[side] = new wxChoice(box->GetStaticBox(), side == 0 ? kKindA : kKindB, wxDefaultPosition,
                                         wxDefaultSize, 3, kinds);
            const uint8_t kind = side == 0 ? page.Point().kindA : page.Point().kindB;
            m_kinds[side]->SetSelection(CommonPointKindOf(kind));
            grid->Add(m_kinds[side]);
            for (int i = 0; i < 3; ++i) {
                // Created without text because the wording depends on the coordinate type. The
                // fixed width reserves room, since the dialog is fitted before ShowLabels fills
                // the labels in.
                m_labels[side][i] = new wxStaticText(box->GetStaticBox(), (side == 0 ? kLabelA1 : kLabelB1) + i, "",
                                                     wxDefaultPosition, wxSize(70, -1));
                grid->Add(m_labels[side][i], 0, wxALIGN_CENTER_VERTICAL);
                m_texts[side][i] = new wxTextCtrl(box->GetStaticBox(), (side == 0 ? kTextA1 : kTextB1) + i,
                                                  Wx(*texts[side][i]), wxDefaultPosition, wxSize(180, -1));
                grid->Add(m_texts[side][i]);
            }
            box->Add(grid);
            sides->Add(box, 0, wxRIGHT, 10);
            // A new type only renames the three fields; the numbers already typed stay and are not
            // converted. The side is captured by value because the loop variable is gone when the
            // handler runs.
            m_kinds[side]->Bind(wxEVT_CHOICE, [this, side](wxCommandEvent& event) {
                m_page.SetKind(side, event.GetSelection());
                ShowLabels();
            });
        }
        sizer->Add(sides, 0, wxLEFT | wxRIGHT, 10);

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        m_back = new wxButton(this, kBack, "<<");
        m_next = new wxButton(this, kNext, ">>");
        m_finish = new wxButton(this, wxID_OK, Wx("&确定"));
        for (wxButton* b : {m_back, m_next, m_finish}) buttons->Add(b, 0, wxRIGHT, 6);
        buttons->Add(new wxButton(this, wxID_CANCEL, Wx("&取消")));
        sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
        SetSizerAndFit(sizer);

        // Back and Next are set once for the life of the dialog, while Finish is asked again
        // whenever the valid box changes.
        m_back->Enable(page.BackEnabled());
        m_next->Enable(page.NextEnabled());
        m_finish->Enable(page.FinishEnabled());
        ShowLabels();
        m_valid->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
            // The page must have the new flag before FinishEnabled is asked, or the button could
            // show the state from before the click.
            m_page.SetValid(event.IsChecked());
            m_finish->Enable(m_page.FinishEnabled());
        });
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Leave(kSolvePageBack); }, kBack);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Leave(kSolvePageNext); }, kNext);
        // Finish has the standard OK id, which wxDialog would otherwise handle by itself: the
        // dialog would close without taking the typed values, and m_button would still say cancel.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Leave(kSolvePageFinish); }, wxID_OK);
    }

    // Tells Back, Next and Finish apart once ShowModal has given wxID_OK.
    int Button() const { return m_button; }

private:
    // Takes the wording from the page, not from the lists, so SetKind has to come before it.
    void ShowLabels() {
        for (int side = 0; side < 2; ++side) {
            const auto labels = m_page.Labels(side);
            for (int i = 0; i < 3; ++i) m_labels[side][i]->SetLabel(Wx(labels[i]));
        }
    }

    // "<<", ">>" and Finish take the typed values; Cancel does not.
    void Leave(int button) {
        CommonPoint& p = m_page.Point();
        p.name = m_name->GetValue().utf8_string();
        // The box and the lists are read again so that the page matches the screen, including a
        // type that CommonPointKindOf preselected, which raises no event.
        m_page.SetValid(m_valid->GetValue());
        m_page.SetKind(0, m_kinds[0]->GetSelection());
        m_page.SetKind(1, m_kinds[1]->GetSelection());
        std::string* texts[2][3] = {{&p.a1, &p.a2, &p.a3}, {&p.b1, &p.b2, &p.b3}};
        // The texts go over as typed; nothing is parsed here, and the dialog closes whatever they
        // contain.
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 3; ++i) *texts[side][i] = m_texts[side][i]->GetValue().utf8_string();
        m_button = button;
        // All three buttons end with wxID_OK, so the caller first separates them from Cancel and
        // then asks Button for the code.
        EndModal(wxID_OK);
    }

    CSolvePointPage& m_page;
    // Starts as cancel, so that only a passage through Leave can report anything else.
    int m_button = kSolvePageCancel;
    wxTextCtrl* m_name = nullptr;
    wxCheckBox* m_valid = nullptr;
    wxChoice* m_kinds[2] = {};
    wxStaticText* m_labels[2][3] = {};
    wxTextCtrl* m_texts[2][3] = {};
    wxButton *m_back = nullptr, *m_next = nullptr, *m_finish = nullptr;
};

// Step 3: the solved values and the way to the log.
class CResultPage : public wxDialog {
public:
    CResultPage(wxWindow* parent, const CSolveWizard& wizard)
        : wxDialog(parent, wxID_ANY, Wx(wizard.Kind() == SolveWizardKind::Four ? " 4-参数:步骤 III" : "7参数求解:步骤 III")) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        auto* grid = new wxFlexGridSizer(2, 4, 10);
        // Labels and values are paired by index, so there must be a label for each result text.
        for (size_t i = 0; i < wizard.ResultTexts().size(); ++i) {
            grid->Add(new wxStaticText(this, wxID_ANY, Wx(wizard.ResultLabels()[i])));
            grid->Add(new wxStaticText(this, wxID_ANY, Wx(wizard.ResultTexts()[i])));
        }
        sizer->Add(grid, 0, wxALL, 10);
        const bool four = wizard.Kind() == SolveWizardKind::Four;
        sizer->Add(new wxStaticText(this, wxID_ANY, Wx(four ? "提示:转换结果在FourParameter.Log文件中" : "详细结果可查看Seven.Log文件")),
                   0, wxLEFT | wxRIGHT, 10);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(new wxButton(this, kView, Wx("&查看")), 0, wxRIGHT, 6);
        buttons->Add(new wxButton(this, wxID_OK, Wx("&确定")));
        sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
        SetSizerAndFit(sizer);
        // The handler holds the wizard by reference, so the wizard must outlive this dialog.
        // RunSolveWizard declares it first for that reason to hold.
        Bind(wxEVT_BUTTON, [this, &wizard](wxCommandEvent&) {
            const platform::ProgramRun run = wizard.ViewLog();
            if (!run.started) ShowMessageBox("无法打开 " + wizard.LogPath() + ": " + run.error, 2, false, true);
            // Viewing the log closes the page whether or not the program started; on a failed
            // start the message comes first.
            EndModal(wxID_OK);
        }, kView);
    }
};

void RunSolveWizard(wxWindow* parent, SolveWizardKind kind, const std::string& folder, CDatumLib& library) {
    CSolveWizard wizard(kind, folder, library);
    {
        // The block destroys this dialog before the first point page opens, so the names are taken
        // inside it. Cancelling here ends the run before any system is stored.
        CSystemsPage systems(parent, wizard);
        if (systems.ShowModal() != wxID_OK) return;
        wizard.ChooseSystems(systems.Name(0), systems.Name(1));
    }
    for (;;) {
        // Declared outside the dialog's block because the dialog refers to it and LeavePage still
        // needs it after the dialog is gone.
        CSolvePointPage page = wizard.CurrentPage();
        // Stands unless the dialog closed through Leave. A cancel is also passed to LeavePage,
        // which decides what follows from it.
        int button = kSolvePageCancel;
        {
            CPointPage dialog(parent, page, wizard.SystemName(0), wizard.SystemName(1));
            if (dialog.ShowModal() == wxID_OK) button = dialog.Button();
        }
        const CSolveWizard::Step step = wizard.LeavePage(button, page);
        // Any step other than End or Solve goes round the loop again, and CurrentPage then
        // supplies the page to show, whether the user went forward or back.
        if (step == CSolveWizard::Step::End) return;
        if (step == CSolveWizard::Step::Solve) break;
    }
    // Must come before the result page, whose constructor reads the solved texts; without a
    // solution that page is not shown.
    if (!wizard.Solve()) return;
    CResultPage result(parent, wizard);
    result.ShowModal();
}

}  // namespace

// Returns only when the last dialog has closed. The library is used by reference until then.
void SolveFourParameters(wxWindow* parent, const std::string& folder, CDatumLib& library) {
    RunSolveWizard(parent, SolveWizardKind::Four, folder, library);
}

void SolveSevenParameters(wxWindow* parent, const std::string& folder, CDatumLib& library) {
    RunSolveWizard(parent, SolveWizardKind::Seven, folder, library);
}

}  // namespace coordsui
