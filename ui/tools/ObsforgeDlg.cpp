/*
 * Collects conversion settings and a list of files, hands both to a CRinexConvert worker and
 * mirrors the worker's state in the controls. The constructor lists the project files and presets
 * the date; OnConvert reads the controls, turns each listed file into facts and starts the worker.
 * From then on messages reach OnMessage, which pulls a snapshot through Refresh instead of
 * carrying data. m_options and m_signalMask hold the choices as last read, so the accessors are
 * current only after ReadControls. The convert, add and close buttons are off during a run, and
 * the done message turns them on again.
 */
#include "ui/tools/ObsforgeDlg.h"

#include <algorithm>
#include <filesystem>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/MessageBox.h"
#include "document/VestrelDoc.h"
#include "obsio/ObsFile.h"
#include "platform/Text.h"
#include "ui/tools/ToolDialogSupport.h"

using tools_ui::Utf8;
using tools_ui::Wx;

namespace {

// Signal check boxes of mask bits 0-14 (bits 15-17 repeat the BDS B1C, B2A
// and B2B checks).
const std::pair<int, const char*> kSignalChecks[] = {
    {1377, "GPS L1"},     {1378, "GPS L2P"},    {1379, "GPS L2C"},     {1380, "GPS L5"},      {1384, "Glonass L1"},
    {1385, "Glonass L2"}, {1381, "BDS B1"},     {1382, "BDS B2"},      {1383, "BDS B3"},      {1389, "Galileo E1C"},
    {1390, "Galileo E5B"}, {1391, "Galileo E5A"}, {1386, "BDS B1C"},   {1387, "BDS B2A"},     {1388, "BDS B2B"}};

}  // namespace

// Creates the controls first, because SetStoredChoices near the end writes into them, and binds
// the handlers last, so the presets made here run none of them. The dialog keeps a reference to
// doc and plain pointers to its files, so both must outlive it.
CObsforgeDlg::CObsforgeDlg(wxWindow* parent, CVestrelDoc& doc, std::string program, ChooseFiles chooseFiles)
    : wxDialog(parent, wxID_ANY, Wx("Rinex转换"), wxDefaultPosition, wxSize(760, 620),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_doc(doc), m_program(std::move(program)), m_chooseFiles(std::move(chooseFiles)) {
    m_target = tools_ui::MakeWindowTarget(this, [this](const platform::Message& m) { return OnMessage(m); });
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(4, 6, 6);
    grid->Add(new wxStaticText(this, wxID_ANY, Wx("版本:")));
    wxArrayString versions;
    for (const char* v : {"2.10", "2.11", "2.12", "3.00", "3.01", "3.02", "3.03", "3.04", "3.05"}) versions.Add(v);
    m_version = new wxChoice(this, 1317, wxDefaultPosition, wxDefaultSize, versions);
    grid->Add(m_version);
    grid->Add(new wxStaticText(this, wxID_ANY, Wx("间隔:")));
    wxArrayString intervals;
    for (const char* v : {"Auto", "1 s", "5 s", "10 s", "15 s", "30 s", "60 s"}) intervals.Add(v);
    m_interval = new wxChoice(this, 1318, wxDefaultPosition, wxDefaultSize, intervals);
    grid->Add(m_interval);
    grid->Add(new wxStaticText(this, wxID_ANY, Wx("接收机:")));
    m_receiver = new wxTextCtrl(this, 1392, Wx(m_options.receiver));
    grid->Add(m_receiver, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, Wx("公司:")));
    m_company = new wxTextCtrl(this, 1393, Wx(m_options.company));
    grid->Add(m_company, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, Wx("软件:")));
    m_software = new wxTextCtrl(this, 1394, Wx(m_options.software));
    grid->Add(m_software, 1, wxEXPAND);
    // The edits share the dialog's width: at their own size the default
    // software text "GNSS Software" is cut off.
    grid->AddGrowableCol(1);
    // Columns count from 0 and alternate label, field, label, field, so the fields are columns 1
    // and 3.
    grid->AddGrowableCol(3);
    top->Add(grid, 0, wxEXPAND | wxALL, 8);

    auto* signals = new wxGridSizer(6, 4, 4);
    for (const auto& [id, text] : kSignalChecks) {
        auto* check = new wxCheckBox(this, id, text);
        // A box's index in m_signals is its mask bit, so the order of the table is part of the
        // mask's meaning: GPS L1 is bit 0, Galileo E5A bit 11 and BDS B2B bit 14. Reordering the
        // table would make an older mask tick other signals.
        m_signals.push_back(check);
        signals->Add(check);
    }
    for (int id : {1399, 1400, 1401}) {
        // Id 1399 gives L1, 1400 gives L2 and 1401 gives L5. These boxes stay out of m_signals:
        // there they would take bits 15-17, which ReadControls fills from the BDS boxes.
        auto* check = new wxCheckBox(this, id, platform::Format("QZSS L%d", id == 1399 ? 1 : id == 1400 ? 2 : 5));
        check->SetValue(true);
        signals->Add(check);
    }
    top->Add(signals, 0, wxEXPAND | wxALL, 8);
    auto* systems = new wxBoxSizer(wxHORIZONTAL);
    auto addCheck = [&](int id, const char* text, bool on) {
        auto* check = new wxCheckBox(this, id, Wx(text));
        check->SetValue(on);
        systems->Add(check, 0, wxRIGHT, 8);
        return check;
    };
    m_gps = addCheck(1395, "GPS", true);
    m_bds = addCheck(1396, "BDS", true);
    m_glo = addCheck(1397, "GLO", true);
    m_gal = addCheck(1398, "GAL", true);
    m_qzss = addCheck(1402, "QZSS", true);
    m_all = addCheck(1403, "ALL", true);
    m_sepNav = addCheck(1453, "Sep NAV", false);
    m_approxTime = addCheck(1422, "ApproxTime", false);
    m_date = new wxDatePickerCtrl(this, 1451);
    systems->Add(m_date);
    top->Add(systems, 0, wxEXPAND | wxALL, 8);
    m_status = new wxStaticText(this, 1314, wxEmptyString);
    m_status->SetForegroundColour(wxColour(255, 0, 0));
    m_status->SetBackgroundColour(wxColour(160, 200, 255));
    top->Add(m_status, 0, wxEXPAND | wxALL, 8);
    m_progress = new wxGauge(this, 1315, 100);
    top->Add(m_progress, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    m_files = new wxListBox(this, 1459);
    top->Add(m_files, 1, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_add = new wxButton(this, 1460, Wx("添加文件..."));
    buttons->Add(m_add, 0, wxALL, 4);
    m_start = new wxButton(this, 1316, Wx("转换"));
    m_close = new wxButton(this, wxID_OK, Wx("关闭"));
    buttons->Add(m_start, 0, wxALL, 4);
    buttons->Add(m_close, 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizer(top);
    // With no escape id the Escape key does not end the dialog. Leaving goes through the close
    // button or the window's close event, and both refuse while a run is on.
    SetEscapeId(wxID_NONE);

    // The shown files the converter can read (receiver and RTCM 3 files, not
    // the RINEX files themselves) are listed and converted; the first names
    // the folder and, as an RTCM 3 file, the date.
    for (int i = 0; i < m_doc.GetObsFileCount(); ++i)
        if (CObsFile* f = m_doc.GetObsFile(i); f && f->CMyObject::IsShown() && f->CanConvertToRinex()) {
            // The waiting rows follow the order of conversion: project files are listed here,
            // added files after them, and OnConvert passes them on in that order.
            m_projectFiles.push_back(f);
            ListToConvert(f->GetFilePath());
        }
    m_start->Enable(!m_projectFiles.empty());
    CObsFile* first = m_projectFiles.empty() ? nullptr : m_projectFiles.front();
    if (first) {
        m_status->SetLabel(Wx(platform::Format("%d / %d   ", 1, static_cast<int>(m_projectFiles.size())) +
                              "观测文件路径:\n" + first->GetFolder()));
        // A file that nothing dates offers no day of its own.
        if (first->IsDateKnown()) {
            const std::tm t = first->GetStartTime();
            // tm and wxDateTime both count months from 0, so the month needs no shift, while
            // tm_year counts from 1900: tm_mday 7, tm_mon 4, tm_year 124 becomes 7 May 2024.
            m_date->SetValue(wxDateTime(static_cast<wxDateTime::wxDateTime_t>(t.tm_mday),
                                        static_cast<wxDateTime::Month>(t.tm_mon), t.tm_year + 1900));
        }
    }
    // The first project file alone decides the opening state of ApproxTime and the picker. Without
    // one, both start off.
    const bool rtcm = first && LooksLikeRtcm(first->GetFilePath());
    m_approxTime->SetValue(rtcm);
    m_date->Enable(rtcm);
    SetStoredChoices(m_options.versionIndex, m_options.intervalIndex, m_signalMask);

    m_start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConvert(); });
    m_add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // chooseFiles may be left out by the caller, and calling an empty std::function would
        // throw.
        if (m_convert.IsRunning() || !m_chooseFiles) return;
        for (const std::string& path : m_chooseFiles()) {
            // The same path picked twice is converted once; paths are compared as exact text.
            if (std::find(m_outsideFiles.begin(), m_outsideFiles.end(), path) != m_outsideFiles.end()) continue;
            m_outsideFiles.push_back(path);
            ListToConvert(path);
            m_start->Enable();
            // An RTCM 3 stream that nothing dates takes the picked day, as
            // at start-up for a project's RTCM file: the picker must take
            // input.
            if (LooksLikeRtcm(path)) {
                m_approxTime->SetValue(true);
                m_date->Enable(true);
            }
        }
    });
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_convert.IsRunning()) return;
        // Brings the accessors up to date for whoever opened the dialog. The window's own close
        // skips this, so they then keep the values last read or set.
        ReadControls();
        EndModal(wxID_OK);
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (m_convert.IsRunning()) return e.Veto();
        EndModal(wxID_CANCEL);
    });
    m_approxTime->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_date->Enable(m_approxTime->GetValue()); });
    // Only a day the user picks dates an RTCM 3 file, and only one that
    // nothing else dates; the preset (the first file's day, or today's)
    // dates none.
    m_date->Bind(wxEVT_DATE_CHANGED, [this](wxDateEvent&) { m_options.datePicked = true; });
}

// The worker was given *m_target, and m_target is declared after m_convert and so is destroyed
// before it. Waiting here keeps the target alive until the worker has ended; it is closed first
// because its handler calls into this dialog.
CObsforgeDlg::~CObsforgeDlg() {
    m_target->Close();
    m_convert.Wait();
}

// Clamps the indexes to the nine versions and seven intervals, so an index of 12 selects "3.05"
// and -1 selects "Auto". Mask bits from 15 up have no box; the default 4095 ticks bits 0-11 and
// leaves BDS B1C, B2A and B2B off.
void CObsforgeDlg::SetStoredChoices(int versionIndex, int intervalIndex, uint32_t signalMask) {
    m_options.versionIndex = std::clamp(versionIndex, 0, 8);
    m_options.intervalIndex = std::clamp(intervalIndex, 0, 6);
    m_signalMask = signalMask;
    m_version->SetSelection(m_options.versionIndex);
    m_interval->SetSelection(m_options.intervalIndex);
    for (size_t bit = 0; bit < m_signals.size(); ++bit) m_signals[bit]->SetValue((signalMask >> bit) & 1u);
}

void CObsforgeDlg::ReadControls() {
    // GetSelection gives -1 when nothing is selected, which becomes the first entry.
    m_options.versionIndex = std::max(0, m_version->GetSelection());
    m_options.intervalIndex = std::max(0, m_interval->GetSelection());
    m_options.receiver = Utf8(m_receiver->GetValue());
    m_options.company = Utf8(m_company->GetValue());
    m_options.software = Utf8(m_software->GetValue());
    m_options.gps = m_gps->GetValue();
    m_options.bds = m_bds->GetValue();
    m_options.glonass = m_glo->GetValue();
    m_options.galileo = m_gal->GetValue();
    m_options.qzss = m_qzss->GetValue();
    m_options.all = m_all->GetValue();
    m_options.separateNav = m_sepNav->GetValue();
    const wxDateTime date = m_date->GetValue();
    m_options.year = date.GetYear();
    // wxDateTime counts months from 0, the options from 1: May is 4 there and 5 here.
    m_options.month = static_cast<int>(date.GetMonth()) + 1;
    m_options.day = date.GetDay();
    // Bits 15-17 repeat the BDS B1C, B2A and B2B checks (bits 12-14).
    uint32_t mask = 0;
    for (size_t bit = 0; bit < m_signals.size(); ++bit)
        if (m_signals[bit]->GetValue()) mask |= 1u << bit;
    // The mask is built anew from 0, so clearing a box clears its repeat too. With B1C alone
    // ticked, bit 12 (0x1000) brings bit 15 and the mask is 0x9000.
    for (unsigned bit = 12; bit <= 14; ++bit)
        if (mask & (1u << bit)) mask |= 1u << (bit + 3);
    m_signalMask = mask;
}

// Takes the files as facts, locks the buttons, then starts the worker. The buttons are unlocked by
// the done message, or right here if no worker starts, since no done message is then due.
void CObsforgeDlg::OnConvert() {
    ReadControls();
    // What the list shows, nothing else.
    std::vector<ConvertFileFacts> files;
    for (const CObsFile* f : m_projectFiles) files.push_back(FactsOf(*f));
    for (const std::string& path : m_outsideFiles) files.push_back(FactsOfOutsideFile(path));
    m_start->Disable();
    m_add->Disable();
    m_close->Disable();
    m_progress->SetValue(0);
    // Refresh adds rows only while the list is shorter than the snapshot's files. If three waiting
    // rows were left here, the outcomes of the first three files would not appear.
    m_files->Clear();
    if (!m_convert.Start(m_program, std::move(files), m_options, *m_target)) {
        // No worker: the dialog stays usable and says why.
        m_start->Enable();
        m_add->Enable();
        m_close->Enable();
        Refresh();
        ShowMessageBox(m_convert.Snapshot().status, 2, false, false);
        return;
    }
    Refresh();
}

void CObsforgeDlg::ListToConvert(const std::string& path) {
    m_files->Append(Wx(std::filesystem::path(path).filename().string() + "  " + "(待转换)"));
}

// Can be called at any time and repeatedly, since it takes everything from a fresh snapshot. The
// number of rows in the list serves as the position reached: with 2 rows and 5 files in the
// snapshot it appends files 2, 3 and 4, counted from 0. Rows already there are not rewritten.
void CObsforgeDlg::Refresh() {
    const ConvertRunState s = m_convert.Snapshot();
    m_status->SetLabel(Wx(s.status));
    m_progress->SetValue(std::clamp(s.progress, 0, 100));
    while (m_files->GetCount() < s.files.size()) {
        const ConvertFileStatus& f = s.files[m_files->GetCount()];
        m_files->Append(Wx(std::filesystem::path(f.path).filename().string() + "  " + f.text));
    }
}

intptr_t CObsforgeDlg::OnMessage(const platform::Message& m) {
    if (m.code == kMsgConvertRefresh) Refresh();
    if (m.code == kMsgConvertDone) {
        // The last outcomes may not have been drawn by an earlier refresh, so the list is
        // completed before the buttons come back.
        Refresh();
        m_start->Enable();
        m_add->Enable();
        m_close->Enable();
    }
    return 0;
}
