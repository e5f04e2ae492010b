// The program's menus and main toolbar, as tables of command ids and the
// system's own texts. Menu 128 is shown while no project view is active,
// menu 133 while one is; toolbar 133 is the main toolbar.
#pragma once

#include <span>

class wxMenu;
class wxMenuBar;

namespace cmd {
// Command ids keep the numbers the program has always used.
inline constexpr int kNew = 57600;
inline constexpr int kOpen = 57601;
inline constexpr int kClose = 57602;
inline constexpr int kSave = 57603;
inline constexpr int kSaveAs = 57604;
inline constexpr int kRecentFirst = 57616;  // four recent files from here
inline constexpr int kUndo = 57643;
inline constexpr int kAbout = 57664;
inline constexpr int kExit = 57665;
inline constexpr int kHelp = 57669;
inline constexpr int kViewToolBar = 59392;
inline constexpr int kViewStatusBar = 59393;
inline constexpr int kImport = 32887;
inline constexpr int kExport = 32896;
inline constexpr int kProcessStatic = 32778;
inline constexpr int kProcessSettings = 32799;
inline constexpr int kAdjust = 32779;
inline constexpr int kAdjustSettings = 32798;
inline constexpr int kAdjustReport = 32857;
inline constexpr int kMapView = 32776;
inline constexpr int kRefresh = 32865;
inline constexpr int kZoomIn = 32793;
inline constexpr int kZoomOut = 32794;
inline constexpr int kPan = 32890;
// The loop-closure list's commands (its popup menu).
inline constexpr int kSearchLoops = 32830;
inline constexpr int kClearLoops = 32832;
inline constexpr int kLoopSettings = 32906;
inline constexpr int kLoopReport = 33024;
inline constexpr int kGoogleEarth = 33048;
inline constexpr int kOpenProjectFolder = 32908;
inline constexpr int kVersion = 32900;
inline constexpr int kProjectProperties = 32907;
inline constexpr int kProcessKinematic = 32873;
inline constexpr int kAnalyseBaselines = 33017;
inline constexpr int kClearResults = 32917;
inline constexpr int kAdjustReportSettings = 33021;
inline constexpr int kRouteReportSettings = 32922;
inline constexpr int kClearAdjustment = 32871;
inline constexpr int kGoogleEarthSetting = 33047;
inline constexpr int kCheckObsFiles = 32904;
inline constexpr int kDetailedResults = 32780;
inline constexpr int kBriefResults = 32792;
inline constexpr int kExportDxf = 32992;
inline constexpr int kExportTxt = 32994;
inline constexpr int kExportKml = 32996;
inline constexpr int kExportCsv = 33033;
inline constexpr int kExportCrm = 33039;
inline constexpr int kConvertCoordinates = 32825;
inline constexpr int kCoordSystemManager = 32826;
inline constexpr int kSevenParameters = 32898;
inline constexpr int kFourParameters = 32899;
// The observation tools.
inline constexpr int kAnalyseObsFiles = 32997;
inline constexpr int kRinexConvert = 33020;
inline constexpr int kPicMatch = 33030;
inline constexpr int kMrkMatch = 33036;
inline constexpr int kAverageCoordinates = 33071;
inline constexpr int kFlyDataMatch = 33072;
// "删除选定" and "属性" of the edit menu, answered by the active view.
inline constexpr int kDeleteSelected = 32833;
inline constexpr int kObjectProperties = 32889;
inline constexpr int kAntennaManager = 32874;
inline constexpr int kFileCut = 33019;
inline constexpr int kChangeAntenna = 33023;
inline constexpr int kEphemerisFiles = 32977;
inline constexpr int kPrint = 57607;
inline constexpr int kHelpIndex = 57667;
inline constexpr int kHelpContext = 57670;
inline constexpr int kHelpUsing = 57671;
inline constexpr int kPreviousPane = 57681;
// The frame's own small ids: the looks, toolbar customising and the
// windows dialog.
inline constexpr int kFirstLook = 291;
inline constexpr int kLastLook = 300;
inline constexpr int kDefaultLook = 296;
inline constexpr int kCustomizeToolbar = 126;
inline constexpr int kWindowManager = 131;
// The list views' row commands that the frame carries out.
inline constexpr int kProcessSelectedVectors = 32847;
inline constexpr int kAnalyseSelectedVectors = 32921;
inline constexpr int kVectorReport = 33022;
inline constexpr int kProcessSelectedBaselines = 32878;
inline constexpr int kBaselineReport = 32976;
inline constexpr int kImportRtkPoints = 33013;
inline constexpr int kNetworkCheck = 32897;
inline constexpr int kMapSettings = 32858;
inline constexpr int kPpp = 33056;
inline constexpr int kGgaTool = 33060;
// The range all menu and toolbar commands fall in.
inline constexpr int kFirstCommand = 32768;
inline constexpr int kLastCommand = 59999;

// The toolkit takes window and menu ids below 32767 only: commands are
// shifted down by a fixed offset where they meet it, clear of its own
// stock ids (4999-5999).
inline constexpr int kWxIdOffset = 30000;
// The frame's small ids (below kFirstCommand) are taken as they are.
constexpr int WxId(int command) { return command >= kFirstCommand ? command - kWxIdOffset : command; }
constexpr int CommandOf(int wxId) { return wxId >= kFirstCommand - kWxIdOffset ? wxId + kWxIdOffset : wxId; }
}  // namespace cmd

namespace menus {

// id 0: a separator. A recent-files entry becomes the recent-files submenu.
struct Item {
    int id;
    const char* text;  // UTF-8, with its mnemonic and accelerator
};

struct Menu {
    const char* title;
    std::span<const Item> items;
};

std::span<const Menu> Menu128();
std::span<const Menu> Menu133();
// Toolbar 133 in button order; 0 is a separator.
std::span<const int> Toolbar133();

// Builds a menu bar from a table; the recent-files entry becomes a submenu
// returned through `recentFiles` (null when the table has none).
wxMenuBar* BuildMenuBar(std::span<const Menu> menus, wxMenu** recentFiles);

}  // namespace menus
