/*
 * Keeps the menus and toolbar as constant tables and turns a menu table into a live wxMenuBar. A
 * caller takes a span from Menu128 or Menu133 and hands it to BuildMenuBar, which walks menus and
 * items in table order, so the order of the rows is the order on screen. Labels get their shortcut
 * text from the accel key table, and command ids pass through cmd::WxId on their way into the
 * toolkit.
 */
#include "shell/frame/MenuResources.h"

#include "shell/frame/Accelerators.h"

#include <wx/menu.h>

namespace menus {
namespace {

constexpr Item kProject128[] = {
    {cmd::kNew, "&新建..."},
    {cmd::kOpen, "&打开..."},
    {cmd::kRecentFirst, "最近..."},
    {0, nullptr},
    {cmd::kExit, "&退出"},
};
// The id, not the text, identifies a command: 32874 reads "GPS天线管理" here and "GNSS天线管理" in menu
// 133, yet it is cmd::kAntennaManager in both. A bare number has to agree with its constant in the
// header.
constexpr Item kApply128[] = {
    {32826, "&坐标系统管理"}, {32874, "GPS天线管理"}, {32899, "四参数"}, {32898, "七参数"},
    {32825, "&坐标转换"},     {33019, "&文件切割"},   {32908, "资源"},
};
constexpr Item kBars128[] = {{cmd::kViewToolBar, "&工具栏"}, {cmd::kViewStatusBar, "&状态栏"}};
constexpr Item kHelp128[] = {{cmd::kHelp, "&帮助"}, {cmd::kAbout, "&关于..."}};

// Each Menu holds only a span over an array above, so those arrays need static storage and must be
// declared before this table.
constexpr Menu kMenu128[] = {
    {"&项目", kProject128}, {"&应用", kApply128}, {"&工具栏", kBars128}, {"&帮助", kHelp128}};

constexpr Item kProject133[] = {
    {cmd::kNew, "&新建项目"},
    {cmd::kOpen, "&打开项目"},
    {cmd::kSave, "&保存项目"},
    {cmd::kSaveAs, "&项目另存"},
    {32907, "项目属性"},
    {cmd::kRecentFirst, "最近打开"},
    {0, nullptr},
    {cmd::kImport, "导入数据"},
    {cmd::kExport, "导出数据"},
    {0, nullptr},
    {cmd::kClose, "&关闭项目"},
    {cmd::kExit, "&退出程序"},
};
constexpr Item kBaselines133[] = {
    {cmd::kProcessStatic, "处理静态基线"}, {32873, "处理动态基线"},
    {cmd::kProcessSettings, "&基线处理设置"}, {33017, "分析全部基线"},
    {32917, "清除解算结果"},
};
constexpr Item kAdjust133[] = {
    {cmd::kAdjust, "进行网平差"},        {32871, "清除网平差结果"},
    {cmd::kAdjustSettings, "&网平差设置"}, {cmd::kAdjustReport, "&网平差报告"},
    {33021, "网平差报告设置"},                   {32904, "检测观测文件"},
    {32897, "&检测网图"},
};
constexpr Item kResults133[] = {
    {32780, "详细成果输出(&C)"}, {32792, "简明成果输出"}, {32992, "导出 DXF"},
    {32994, "导出 TXT"},                 {32996, "导出 KML"},     {33033, "导出 CSV"},
    {33039, "导出 Malasiya CRM"},        {33047, "Google Earth Setting"},
};
constexpr Item kTools133[] = {
    {32826, "&坐标系管理"}, {32874, "GNSS天线管理"}, {32899, "四参数"},
    {32898, "七参数"},      {32825, "&坐标转换"},    {33019, "&文件切割"},
    {32908, "资源路径"},    {33056, "PPP"},          {33060, "GGA提取"},
    {0, nullptr},           {32997, "数据分析"},     {33020, "Rinex转换"},
    {33071, "单点定位"},    {33036, "MRK影像文件匹配..."}, {33030, "图片匹配..."},
    {33072, "飞控数据处理"},
};
constexpr Item kEdit133[] = {
    {cmd::kUndo, "&恢复"}, {32833, "&删除选定"}, {32889, "属性"}};
constexpr Item kWindows133[] = {
    {cmd::kMapView, "&地图视图"},   {32858, "&地图配置"},        {cmd::kRefresh, "&刷新"},
    {cmd::kZoomIn, "放大(&+)"}, {cmd::kZoomOut, "缩小(-)"}, {cmd::kPan, "移动"},
    {0, nullptr},                   {cmd::kViewToolBar, "工具栏"}, {cmd::kViewStatusBar, "状态栏"},
    {0, nullptr},                   {cmd::kWindowManager, "窗口(&W)..."},
};
constexpr Item kHelp133[] = {{cmd::kHelp, "&帮助"}, {cmd::kAbout, "&关于..."}};

constexpr Menu kMenu133[] = {
    {"&项目相关", kProject133}, {"&基线处理", kBaselines133}, {"&网平差", kAdjust133},
    {"&成果应用", kResults133}, {"&工具箱", kTools133},       {"&编辑查看", kEdit133},
    {"&窗口视图", kWindows133}, {"&关于帮助", kHelp133},
};

// The zeros split the buttons into five groups; none stands at the end, so no separator trails the
// last button.
constexpr int kToolbar133[] = {
    cmd::kNew,     cmd::kOpen,          cmd::kSave,    cmd::kImport,  0,
    cmd::kProcessStatic, cmd::kProcessSettings, 0,
    cmd::kAdjust,  cmd::kAdjustSettings, cmd::kAdjustReport, 0,
    cmd::kMapView, cmd::kRefresh,       cmd::kZoomIn,  cmd::kZoomOut, cmd::kPan, 0,
    cmd::kAbout,   cmd::kHelp,          cmd::kGoogleEarth,
};

// The item's text and, after a tab, its key from the one key table.
wxString MenuLabel(const Item& item) {
    // The text must not be null here: separators, which carry null, are sorted out by BuildMenuBar
    // before it asks for a label.
    std::string label = item.text;
    if (const std::string key = accel::MenuKeyOf(item.id); !key.empty()) label += "\t" + key;
    return wxString::FromUTF8(label);
}

// The toolkit lets only items created as wxITEM_CHECK carry a check mark, so an item that is to
// show an on/off state has to be named here.
bool IsCheckItem(int id) { return id == cmd::kViewToolBar || id == cmd::kViewStatusBar; }

}  // namespace

std::span<const Menu> Menu128() { return kMenu128; }
std::span<const Menu> Menu133() { return kMenu133; }
std::span<const int> Toolbar133() { return kToolbar133; }

wxMenuBar* BuildMenuBar(std::span<const Menu> table, wxMenu** recentFiles) {
    if (recentFiles) *recentFiles = nullptr;
    auto* bar = new wxMenuBar;
    for (const Menu& menu : table) {
        auto* popup = new wxMenu;
        for (const Item& item : menu.items) {
            // Tested first because a separator has no text to convert.
            if (item.id == 0) {
                popup->AppendSeparator();
            } else if (item.id == cmd::kRecentFirst) {
                // The submenu starts empty and belongs to the popup; the caller gets a borrowed
                // pointer, good only as long as the menu bar exists.
                auto* recent = new wxMenu;
                popup->AppendSubMenu(recent, wxString::FromUTF8(item.text));
                if (recentFiles) *recentFiles = recent;
            } else {
                // WxId brings 57600 down to 27600, while a small id such as cmd::kWindowManager
                // (131) passes unchanged. Menu events carry the shifted id, which cmd::CommandOf
                // turns back.
                popup->Append(cmd::WxId(item.id), MenuLabel(item), wxString(),
                              IsCheckItem(item.id) ? wxITEM_CHECK : wxITEM_NORMAL);
            }
        }
        bar->Append(popup, wxString::FromUTF8(menu.title));
    }
    return bar;
}

}  // namespace menus
