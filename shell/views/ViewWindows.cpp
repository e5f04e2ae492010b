/*
 * Puts the views into wx windows: a window owns its control and a headless view, hands the
 * toolkit's events to the view and shows what it answers. CreateViewWindow picks the window class
 * for a kind, and ProjectViews supplies the document and the bus. Commands chosen from the popup
 * menus pass the import check before they reach a view. When the document closes, ProjectViews
 * sends that hint round first, then drops its document and has the views let go of theirs.
 */
#include "shell/views/ViewWindows.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/propdlg.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/sizer.h>
#include <wx/webview.h>
#include <wx/activityindicator.h>

#include <fstream>
#include <iterator>

#include <ctime>

#include "document/DocumentHints.h"
#include "document/VestrelDoc.h"
#include "platform/CairoCanvas.h"
#include "platform/Programs.h"
#include "platform/ui/MessageBoxHandler.h"
#include "model/MyObjectSet.h"
#include "model/VestrelConfig.h"
#include "processing/Graph.h"
#include "shell/frame/CommandRules.h"
#include "shell/frame/MenuResources.h"
#include "shell/views/CycleView.h"
#include "shell/views/LoopSettingsDlg.h"
#include "shell/views/MapPdf.h"
#include "shell/views/MapSettings.h"
#include "shell/views/MapView.h"
#include "shell/views/NetworkCheck.h"
#include "shell/views/PaintGuard.h"
#include "shell/views/PopupMenus.h"
#include "shell/views/ProjectViews.h"
#include "shell/views/ReportPage.h"
#include "shell/views/RouteListView.h"
#include "shell/views/RowView.h"
#include "shell/views/WxListControl.h"

namespace views {

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

struct MenuItem {
    int id;
    const char* text;
};

// The popup menus of the list views: the commands the views answer.
std::vector<MenuItem> PopupOf(ViewKind kind) {
    std::vector<MenuItem> items;
    for (const PopupItem& item : PopupMenuOf(kind)) items.push_back({item.id, item.text});
    return items;
}

// A command the frame carries out, sent as if chosen from its menu.
void SendToFrame(wxWindow* window, int id) {
    wxWindow* frame = wxGetTopLevelParent(window);
    if (!frame) return;
    // The id is shifted by WxId, as the menus do, so the frame's handler finds the same command.
    // ProcessWindowEvent runs that handler before it returns.
    wxCommandEvent command(wxEVT_MENU, ::cmd::WxId(id));
    command.SetEventObject(frame);
    frame->ProcessWindowEvent(command);
}

// Builds the view for a list kind. Loops also gets an editor callback, which keeps the window
// pointer as the dialog's parent, so the view must not outlive the window.
std::unique_ptr<RowView> MakeRowView(wxWindow* window, ViewKind kind, CVestrelDoc* doc, platform::ListControl& list,
                                     ViewBus& bus, ViewHost& host) {
    switch (kind) {
    case ViewKind::Loops: {
        auto view = std::make_unique<CycleView>(doc, list, bus, host);
        view->SetSettingsEditor([window](LoopSettings& settings) {
            CCheckOptionDlg dialog(window, settings);
            // Cancelling returns before the assignment, so the caller's settings stay as they
            // were.
            if (dialog.ShowModal() != wxID_OK) return false;
            settings = dialog.Settings();
            return true;
        });
        return view;
    }
    case ViewKind::ObsFiles: return std::make_unique<ObsView>(doc, list, bus, host);
    case ViewKind::Vectors: return std::make_unique<VectorView>(doc, list, bus, host);
    case ViewKind::Baselines: return std::make_unique<BaselineView>(doc, list, bus, host);
    // Stations arrive here; CreateViewWindow passes in no other kind without a case of its own.
    default: return std::make_unique<StationView>(doc, list, bus, host);
    }
}

// Opens a popup at the mouse, or 5 pixels inside the window from the keyboard.
wxPoint PopupPoint(wxWindow* window, const wxContextMenuEvent& event) {
    if (event.GetPosition() == wxDefaultPosition) return wxPoint(5, 5);
    // The event carries screen coordinates, while the popup is placed in the window's own.
    return window->ScreenToClient(event.GetPosition());
}

}  // namespace

// ---- list views ----

CListViewWnd::CListViewWnd(wxWindow* parent, ViewKind kind, CVestrelDoc* doc, ViewBus& bus, ViewHost& host)
    : wxPanel(parent) {
    m_list = new ViewListCtrl(this, false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_list, 1, wxEXPAND);
    SetSizer(sizer);
    // The view keeps a reference to this adapter, so the adapter must be made before the view and
    // outlast it.
    m_control = std::make_unique<WxListControl>(m_list);
    m_view = MakeRowView(this, kind, doc, *m_control, bus, host);
    // A row's tool is the frame's command of the same id, run as if chosen
    // from the main menu once the view has marked what it works on.
    m_view->SetToolOpener([this](int id) { SendToFrame(this, id); });
    // The first fill runs before the handlers below are bound, so focus and selection events it
    // raises do not come back to the view.
    m_view->InitialUpdate();
    // The list outlives the view while the window is destroyed: events
    // from its teardown find no view.
    m_list->Bind(wxEVT_LIST_ITEM_FOCUSED, [this](wxListEvent& e) {
        if (m_view) m_view->OnRowFocused(static_cast<int>(e.GetIndex()));
    });
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
        if (m_view) m_view->OnRowSelected(static_cast<int>(e.GetIndex()));
    });
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) {
        // A double click opens the row's properties (a baseline's epochs).
        if (m_view && !commands::RefusedDuringImport(m_view->Document(), cmd::kProperties))
            m_view->OnDoubleClick(static_cast<int>(e.GetIndex()));
    });
    m_list->Bind(wxEVT_CONTEXT_MENU, &CListViewWnd::OnContextMenu, this);
}

CListViewWnd::~CListViewWnd() {
    // The view goes before the rows do: clearing the list can raise events, and the handlers test
    // for a null view.
    m_view.reset();
    m_list->DeleteAllItems();
}

std::string CListViewWnd::Title() const { return m_view->GetTitleText(); }

void CListViewWnd::OnContextMenu(wxContextMenuEvent& event) {
    wxMenu menu;
    for (const MenuItem& item : PopupOf(m_view->Kind())) {
        menu.Append(::cmd::WxId(item.id), Wx(item.text));
        // Commands the view cannot carry out now stay visible but greyed.
        menu.Enable(::cmd::WxId(item.id), m_view->IsCommandEnabled(item.id));
    }
    // Command ids past the toolkit's id range go to it shifted, as the frame's do.
    const int id = GetPopupMenuSelectionFromUser(menu, PopupPoint(this, event));
    // A dismissed menu gives wxID_NONE. Any other id is turned back from the toolkit's range by
    // CommandOf before the import check and the view see it.
    if (id != wxID_NONE && !commands::RefusedDuringImport(m_view->Document(), ::cmd::CommandOf(id)))
        m_view->RunCommand(::cmd::CommandOf(id));
}

// ---- route list ----

CRouteListWnd::CRouteListWnd(wxWindow* parent, CVestrelDoc* doc, ViewBus& bus, ViewHost& host) : wxPanel(parent) {
    m_list = new ViewListCtrl(this, true);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_list, 1, wxEXPAND);
    SetSizer(sizer);
    m_control = std::make_unique<WxListControl>(m_list);
    m_view = std::make_unique<RouteListView>(doc, *m_control, bus, host);
    // The control asks for each cell through this callback, so it is set before the first fill. An
    // empty text answers requests that come after the destructor has dropped the view.
    m_list->cellText = [this](long row, long column) {
        return m_view ? m_view->CellText(static_cast<int>(row), static_cast<int>(column)) : std::string();
    };
    m_view->InitialUpdate();
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
        if (m_view) m_view->OnRowSelected(static_cast<int>(e.GetIndex()));
    });
    m_list->Bind(wxEVT_CONTEXT_MENU, &CRouteListWnd::OnContextMenu, this);
}

std::string CRouteListWnd::Title() const { return m_view->GetTitleText(); }

void CRouteListWnd::OnContextMenu(wxContextMenuEvent& event) {
    wxMenu menu;
    for (const PopupItem& item : PopupMenuOf(ViewKind::RouteList)) {
        menu.Append(::cmd::WxId(item.id), Wx(item.text));
        menu.Enable(::cmd::WxId(item.id), IsCommandEnabled(item.id));
    }
    const int id = GetPopupMenuSelectionFromUser(menu, PopupPoint(this, event));
    if (id != wxID_NONE) RunCommand(::cmd::CommandOf(id));
}

// Deleting needs a selected row, the display settings are open at any time, and other ids are
// refused.
bool CRouteListWnd::IsCommandEnabled(int id) const {
    if (id == cmd::kDelete) return m_list->GetSelectedItemCount() > 0;
    return id == cmd::kRouteDisplaySettings;
}

bool CRouteListWnd::RunCommand(int id) {
    if (!IsCommandEnabled(id)) return false;
    // A command refused during an import returns true, since the refusal is its answer; false
    // means the command is disabled or unknown here.
    if (commands::RefusedDuringImport(m_view->Document(), id)) return true;
    // Epochs are deleted by the view itself, while the settings dialog belongs to the frame.
    if (id == cmd::kDelete) m_view->DeleteSelectedEpochs();
    else SendToFrame(this, id);
    return true;
}

CRouteListWnd::~CRouteListWnd() {
    m_view.reset();
    // A virtual list has no stored items to delete; setting the count to zero empties it.
    m_list->SetItemCount(0);
}

// ---- map ----

CMapViewWnd::CMapViewWnd(wxWindow* parent, CVestrelDoc* doc, ViewBus& bus, ViewHost& host)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      m_view(std::make_unique<MapView>(doc, bus, host)),
      m_host(host) {
    // wxAutoBufferedPaintDC requires this style: the paint handler covers the whole area, and the
    // toolkit must not erase it first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CMapViewWnd::OnPaint, this);
    Bind(wxEVT_SIZE, &CMapViewWnd::OnSize, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_LEFT_DCLICK, wxEVT_MOUSEWHEEL})
        Bind(type, &CMapViewWnd::OnMouse, this);
    Bind(wxEVT_KEY_DOWN, &CMapViewWnd::OnKey, this);
    Bind(wxEVT_CONTEXT_MENU, &CMapViewWnd::OnContextMenu, this);
    Bind(wxEVT_IDLE, &CMapViewWnd::OnIdle, this);
}

// Defaulted here, where MapView is a complete type, as unique_ptr needs for deleting it.
CMapViewWnd::~CMapViewWnd() = default;

void CMapViewWnd::OnSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    // The view must know the new size before it is asked to fit the map to it.
    m_view->SetClientSize(size.x, size.y);
    m_view->FitToWindow();
    Refresh();
    event.Skip();
}

void CMapViewWnd::OnPaint(wxPaintEvent&) {
    // The paint DC is made before the early return below, because wx expects one in each paint
    // handler; on some platforms the area would otherwise stay invalid and be painted again and
    // again.
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    // An empty window gives no bitmap to draw into, which happens while the layout is not done.
    if (size.x <= 0 || size.y <= 0) return;
    platform::CairoCanvas canvas(size.x, size.y);
    {
        // Whatever the drawing code would ask waits until painting is over.
        PaintGuard guard([this](std::vector<platform::MessageBoxRequest> held) {
            // A message box opened while painting would run its own event loop and could start
            // another paint. CallAfter shows the held requests once this handler is done, and the
            // lambda keeps its own copy of them.
            CallAfter([held] {
                for (const auto& r : held) platform::ShowMessageBoxRequest(r);
            });
        });
        m_view->Draw(canvas, false);
    }
    // The flag is cleared after drawing; if it stayed set, OnIdle would ask for a new paint on
    // each idle event.
    m_view->ClearRepaint();
    const platform::PixelView pixels = canvas.Pixels();
    wxImage image(pixels.width, pixels.height);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            // The canvas packs a pixel into one COLORREF, whereas wxImage takes separate red,
            // green and blue bytes, so the picture is copied pixel by pixel.
            const platform::COLORREF c = pixels.At(x, y);
            image.SetRGB(x, y, platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c));
        }
    dc.DrawBitmap(wxBitmap(image), 0, 0);
}

void CMapViewWnd::OnIdle(wxIdleEvent& event) {
    // Catches repaint requests made outside this window's own handlers, for example by a hint that
    // reached the view through the bus.
    if (m_view->NeedsRepaint()) Refresh();
    event.Skip();
}

// A drag runs through three events: the press notes the point, the first motion with the button
// down enters move mode, and later motions pan by the distance since the previous one. The release
// ends the mode.
void CMapViewWnd::OnMouse(wxMouseEvent& event) {
    const int x = event.GetX(), y = event.GetY();
    if (event.GetEventType() == wxEVT_LEFT_DOWN) {
        wxBusyCursor busy;
        m_view->SetLastPoint(x, y);
        m_view->Click(x, y);
        m_dragX = x;
        m_dragY = y;
    } else if (event.GetEventType() == wxEVT_LEFT_UP) {
        m_view->SetMoveMode(false);
        if (HasCapture()) ReleaseMouse();
        SetCursor(wxNullCursor);
    } else if (event.GetEventType() == wxEVT_MOTION) {
        if (event.LeftIsDown()) {
            if (m_view->IsMoveMode()) {
                // With a press at x 100, a motion to 103 just starts the mode and is stored; the
                // next one to 110 pans by 7.
                m_view->Pan(x - m_dragX, y - m_dragY);
            } else {
                m_view->SetMoveMode(true);
                SetCursor(wxCursor(wxCURSOR_HAND));
                // With the mouse captured, the drag goes on when the pointer leaves the window.
                // The test avoids capturing twice.
                if (!HasCapture()) CaptureMouse();
            }
            m_dragX = x;
            m_dragY = y;
        } else {
            // Hover highlights draw on the next paint.
            m_view->Hover(nullptr, x, y);
        }
    } else if (event.GetEventType() == wxEVT_LEFT_DCLICK) {
        // A wheel notch usually reports 120, so a double click zooms like one notch, and with
        // Shift like one notch the other way.
        m_view->ZoomAt(x, y, event.ShiftDown() ? -120 : 120);
    } else if (event.GetEventType() == wxEVT_MOUSEWHEEL) {
        m_view->ZoomAt(x, y, event.GetWheelRotation());
    }
    if (m_view->NeedsRepaint()) Refresh();
    // Skipping lets the toolkit do its own part too, such as giving the window the keyboard focus
    // on a click.
    event.Skip();
}

void CMapViewWnd::OnKey(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        m_view->SetMoveMode(false);
        // ReleaseMouse may be called just by the window that holds the capture, hence the test;
        // Escape also works with no drag going on.
        if (HasCapture()) ReleaseMouse();
    } else if (event.GetKeyCode() == WXK_DELETE) {
        // Goes through RunCommand, not straight to the view, so the import check applies to the
        // key as well.
        RunCommand(cmd::kMapDelete);
    } else {
        event.Skip();
    }
}

void CMapViewWnd::OnContextMenu(wxContextMenuEvent& event) {
    const wxPoint at = PopupPoint(this, event);
    // The view learns the point before the menu is built, so that the enable tests and the chosen
    // command can refer to it.
    m_view->SetLastPoint(at.x, at.y);
    wxMenu menu;
    for (const PopupItem& item : PopupMenuOf(ViewKind::Map)) {
        menu.Append(::cmd::WxId(item.id), Wx(item.text));
        menu.Enable(::cmd::WxId(item.id), m_view->IsCommandEnabled(item.id));
    }
    const int id = GetPopupMenuSelectionFromUser(menu, at);
    if (id != wxID_NONE) RunCommand(::cmd::CommandOf(id));
}

// The network check, the settings and printing are done by the window, as they open dialogs or
// write files; other ids go to the view, whose answer is returned. A command refused during an
// import counts as handled.
bool CMapViewWnd::RunCommand(int id) {
    if (commands::RefusedDuringImport(m_view->Document(), id)) return true;
    bool handled = true;
    if (id == cmd::kNetworkCheck) {
        RunNetworkCheck();
    } else if (id == cmd::kMapSettings) {
        RunMapSettings();
    } else if (id == cmd::kPrint) {
        CVestrelDoc* doc = m_view->Document();
        if (doc) PrintToPdf(doc->GetProjectPathName() + "_map.pdf");
    } else {
        handled = m_view->RunCommand(id);
    }
    if (m_view->NeedsRepaint()) Refresh();
    return handled;
}

bool CMapViewWnd::PrintToPdf(const std::string& path, int* pages) {
    const MapPrintResult result = WriteMapPdf(*m_view, path);
    // The PDF is written from the live view, so the screen is painted again whether or not the
    // writing succeeded.
    Refresh();
    if (!result.ok) {
        ShowMessage(result.error, 1);
        return false;
    }
    // The caller may pass null when it does not need the count; three pages across and two down
    // give 6. After a failure the value is left untouched.
    if (pages) *pages = result.pagesAcross * result.pagesDown;
    platform::OpenWithDefaultApp(path);
    return true;
}

// Edits a local copy of the draw options and writes to the configuration after OK, so cancelling
// changes nothing.
void CMapViewWnd::RunMapSettings() {
    CVestrelDoc* doc = m_view->Document();
    if (!doc || !doc->GetConfig()) return;
    CVestrelConfig& config = *doc->GetConfig();
    MapOptionPage options = OptionsFromFlags(config.GetDrawFlags());
    // Any result but 1 puts the note about an unconnected network into the dialog.
    if (doc->GetStationSet() && doc->GetVectorSet())
        options.notConnected = CheckNetworkConnectivity(*doc->GetStationSet(), *doc->GetVectorSet(), nullptr) != 1;

    wxPropertySheetDialog sheet(this, wxID_ANY, Wx("地图属性"));
    sheet.CreateButtons(wxOK | wxCANCEL);
    auto* page = new wxPanel(sheet.GetBookCtrl());
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Ties a check box to the option it edits through a member pointer, so one loop creates and
    // fills the boxes and another reads them back. A new option needs one more row in the table.
    struct Box {
        const char* text;
        int MapOptionPage::*member;
        wxCheckBox* box = nullptr;
    };
    Box boxes[] = {{"显示比例尺", &MapOptionPage::scaleBar},     {"&显示平面误差椭圆", &MapOptionPage::ellipses},
                   {"显示网格", &MapOptionPage::graticule},      {"显示高程误差", &MapOptionPage::heightErrors},
                   {"显示箭头", &MapOptionPage::arrows},         {"显示静态基线", &MapOptionPage::vectors},
                   {"显示动态基线", &MapOptionPage::baselines},  {"&从基站开始的基线", &MapOptionPage::fromBase},
                   {"显示站点", &MapOptionPage::stations}};
    for (Box& b : boxes) {
        b.box = new wxCheckBox(page, wxID_ANY, Wx(b.text));
        b.box->SetValue(options.*b.member != 0);
        column->Add(b.box, 0, wxALL, 2);
    }
    const wxString modes[] = {Wx("显示全部"), Wx("显示选中"), Wx("显示当前")};
    auto* mode = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, modes);
    mode->SetSelection(options.showMode);
    column->Add(mode, 0, wxALL, 2);
    if (options.notConnected) column->Add(new wxStaticText(page, wxID_ANY, Wx("注释: 网图未连通!")), 0, wxALL, 2);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* all = new wxButton(page, wxID_ANY, Wx("全选"));
    auto* none = new wxButton(page, wxID_ANY, Wx("全否"));
    buttons->Add(all, 0, wxALL, 2);
    buttons->Add(none, 0, wxALL, 2);
    column->Add(buttons);
    // The buttons may refer to the local table because the dialog is modal and ends before this
    // function does.
    all->Bind(wxEVT_BUTTON, [&boxes](wxCommandEvent&) {
        for (Box& b : boxes) b.box->SetValue(true);
    });
    none->Bind(wxEVT_BUTTON, [&boxes](wxCommandEvent&) {
        for (Box& b : boxes) b.box->SetValue(false);
    });
    page->SetSizer(column);
    sheet.GetBookCtrl()->AddPage(page, Wx("显示选项"));

    auto* printPage = new wxPanel(sheet.GetBookCtrl());
    auto* printColumn = new wxBoxSizer(wxVERTICAL);
    const wxString printModes[] = {Wx("按视图比例打印"), Wx("按打印纸张大小打印"), Wx("按设置比例打印    1:")};
    auto* printMode = new wxRadioBox(printPage, wxID_ANY, Wx("网图打印"), wxDefaultPosition, wxDefaultSize, 3,
                                     printModes, 1);
    // A stored mode outside 0 to 2 would select no existing radio button, so 5 is shown as 2 and
    // -1 as 0.
    printMode->SetSelection(std::clamp(config.m_printMode, 0, 2));
    auto* denominator = new wxTextCtrl(printPage, wxID_ANY, wxString::Format("%d", config.m_printScale));
    printColumn->Add(printMode, 0, wxALL, 4);
    printColumn->Add(denominator, 0, wxALL, 4);
    printPage->SetSizer(printColumn);
    sheet.GetBookCtrl()->AddPage(printPage, Wx("打印设置"));
    sheet.LayoutDialog();
    if (sheet.ShowModal() != wxID_OK) return;

    for (Box& b : boxes) options.*b.member = b.box->GetValue() ? 1 : 0;
    options.showMode = mode->GetSelection();
    const MapDrawFlags before = config.GetDrawFlags();
    const MapDrawFlags after = FlagsFromOptions(options);
    config.SetDrawFlags(after);
    config.m_printMode = printMode->GetSelection();
    long n = config.m_printScale;
    // Text that is not a number, zero or a negative value leaves the old scale in place.
    if (denominator->GetValue().ToLong(&n) && n > 0) config.m_printScale = static_cast<int32_t>(n);
    // Set before the comparison below, because the print settings may have changed even when the
    // draw flags have not.
    doc->SetModifiedFlag();
    if (after == before) {
        Refresh();
        return;
    }
    // Different draw flags drop the selection; with equal flags the early return above keeps it.
    doc->ClearSelection();
    // This tells the view to refresh its own state, while the next call is the window's and asks
    // the toolkit for a paint.
    m_view->Refresh();
    Refresh();
}

void CMapViewWnd::RunNetworkCheck() {
    CVestrelDoc* doc = m_view->Document();
    if (!doc) return;
    // The choices are stored after OK, so a cancelled dialog brings back the earlier ones next
    // time.
    static NetworkCheckOptions options;  // kept for the program's run, as asked
    wxDialog dialog(this, wxID_ANY, Wx("网图检测"));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* connectivity = new wxCheckBox(&dialog, wxID_ANY, Wx("检查网图的连通性"));
    auto* neighbours = new wxCheckBox(&dialog, wxID_ANY, Wx("根据初始坐标检查相邻的测站"));
    connectivity->SetValue(options.connectivity);
    neighbours->SetValue(options.neighbours);
    sizer->Add(connectivity, 0, wxALL, 8);
    sizer->Add(neighbours, 0, wxALL, 8);
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
    dialog.SetSizerAndFit(sizer);
    if (dialog.ShowModal() != wxID_OK) return;
    options.connectivity = connectivity->GetValue();
    options.neighbours = neighbours->GetValue();
    std::string error;
    const std::string path = NetworkCheckPath(*doc);
    {
        // The inner scope ends the busy cursor before the report is opened.
        wxBusyCursor busy;
        if (!WriteNetworkCheck(*doc, path, options, std::time(nullptr), error)) {
            ShowMessage("无法创建!\n" + error, 1);
            return;
        }
    }
    // The frame is asked to show the report, since it belongs in the report view, not in the map.
    m_host.ShowReport(path);
}

// ---- report ----

CReportViewWnd::CReportViewWnd(wxWindow* parent) : wxPanel(parent) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The browser takes seconds to start the first time: the busy sign
    // says the report is on its way.
    m_busy = new wxPanel(this);
    auto* busyRow = new wxBoxSizer(wxHORIZONTAL);
    m_spinner = new wxActivityIndicator(m_busy);
    busyRow->Add(m_spinner, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
    busyRow->Add(new wxStaticText(m_busy, wxID_ANY, Wx("正在打开报告...")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
    m_busy->SetSizer(busyRow);
    sizer->Add(m_busy, 0, wxEXPAND);
    m_busy->Hide();
    // Without a browser backend m_web stays null, and ShowReport hands the file to the default
    // program.
    if (wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) {
        m_web = wxWebView::New(this, wxID_ANY);
        sizer->Add(m_web, 1, wxEXPAND);
        m_web->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& event) {
            // The browser's own empty start page may finish after a report
            // was asked for: only the report's page ends the wait.
            if (!event.GetURL().StartsWith("about:")) SetLoading(false);
            event.Skip();
        });
        // A failed load must end the wait too, or the busy sign would stay up and PageText would
        // go on returning nothing.
        m_web->Bind(wxEVT_WEBVIEW_ERROR, [this](wxWebViewEvent& event) {
            SetLoading(false);
            event.Skip();
        });
    }
    SetSizer(sizer);
}

void CReportViewWnd::SetLoading(bool loading) {
    m_loading = loading;
    if (loading) {
        m_spinner->Start();
        m_busy->Show();
    } else {
        m_spinner->Stop();
        m_busy->Hide();
    }
    // Showing or hiding the busy row changes the space left for the page, so the sizer has to run
    // again.
    Layout();
}

// Returns true when the page goes into this window and false when another program was asked to
// open it.
bool CReportViewWnd::ShowReport(const std::string& path) {
    m_path = path;
    if (!m_web) {
        platform::OpenWithDefaultApp(path);
        return false;
    }
    SetLoading(true);
    // For /a/b/r.txt this is /a/b/. Without a slash, npos + 1 wraps to 0 and the folder is empty.
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (IsHtmlReport(path)) {
        // The reports are read as HTML, as a browser takes a ".html" file:
        // loaded by address, the view may sniff their XHTML heading and parse
        // them as XML, which stops at the first unquoted attribute (the
        // images' border=0) and shows an error page with the report cut off
        // there. Given as a page, nothing comes from the browser's cache either.
        const wxString page = Wx(bytes);
        // FromUTF8 gives an empty string for bytes that are not UTF-8, so an empty page made from
        // a file with content means the conversion failed. A file that is empty or could not be
        // opened shows as an empty page.
        if (!page.empty() || bytes.empty()) {
            // The address serves as the base for relative links, so images beside the report are
            // found.
            m_web->SetPage(page, Wx("file://" + path));
            return true;
        }
        // Not UTF-8: the view reads the file itself.
        const wxString url = Wx("file://" + path);
        // Opening the address already shown could bring back an older copy, so the page is
        // reloaded past the cache.
        if (m_web->GetCurrentURL() == url)
            m_web->Reload(wxWEBVIEW_RELOAD_NO_CACHE);
        else
            m_web->LoadURL(url);
        return true;
    }
    // Plain text is wrapped into a page first and takes its folder as the base address.
    m_web->SetPage(Wx(PlainTextPage(bytes)), Wx("file://" + folder));
    return true;
}

std::string CReportViewWnd::PageText() const {
    // While loading, the browser may still hold the previous page, so nothing is returned until
    // SetLoading(false).
    if (!m_web || m_loading) return {};
    // The script asks the page itself; the toolkit's own text query needs a
    // browser extension that is not always installed.
    wxString text;
    if (!m_web->RunScript("document.body ? document.body.innerText : ''", &text)) return {};
    return text.utf8_string();
}

// The window becomes a child of parent, which destroys it; null tells the caller there is no
// window for the kind.
wxWindow* CreateViewWindow(wxWindow* parent, ViewKind kind, CVestrelDoc* doc, ViewBus& bus, ViewHost& host) {
    switch (kind) {
    case ViewKind::ObsFiles:
    case ViewKind::Vectors:
    case ViewKind::Baselines:
    case ViewKind::Stations:
    case ViewKind::Loops: return new CListViewWnd(parent, kind, doc, bus, host);
    case ViewKind::RouteList: return new CRouteListWnd(parent, doc, bus, host);
    case ViewKind::Map: return new CMapViewWnd(parent, doc, bus, host);
    case ViewKind::Report: return new CReportViewWnd(parent);
    default: return nullptr;
    }
}

}  // namespace views

namespace views {

wxWindow* ProjectViews::CreateWindow(wxWindow* parent, ViewKind kind, ViewHost& host) {
    return CreateViewWindow(parent, kind, m_doc, m_bus, host);
}

void ProjectViews::OnDocumentUpdate(int hint, CMyObject* object) {
    m_bus.Broadcast(nullptr, hint, object);
    // Just the closing hint without an object ends the project; the views have received it by now,
    // while their document was still set.
    if (hint != kHintDocumentClosing || object) return;
    // Cleared before the views are told to let go, so a window created from here on gets no
    // document.
    m_doc = nullptr;
    m_bus.ForgetProject();
    m_active.reset();
}

}  // namespace views
