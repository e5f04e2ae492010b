/*
 * Keeps the popup menus as constant tables of command id and label, and picks the table for a view
 * kind. The caller gets a span over the table itself: nothing is copied, the length follows the
 * array, and the span stays valid for the whole run.
 */
#include "shell/views/PopupMenus.h"

#include "shell/frame/MenuResources.h"
#include "shell/views/MapView.h"
#include "shell/views/RowView.h"

namespace views {
namespace {

// Inside views, plain cmd finds views::cmd first. The leading :: is needed to reach the commands
// of the global cmd namespace.
constexpr PopupItem kObsFiles[] = {
    {::cmd::kChangeAntenna, "&天线修改"},   {::cmd::kEphemerisFiles, "&星历管理"},
    {cmd::kQualityAnalysis, "数据分析"},     {cmd::kRinexConversion, "Rinex转换"},
    {::cmd::kImportRtkPoints, "导入RTK点"}, {cmd::kDelete, "&删除文件"},
    {cmd::kProperties, "&文件属性"},
};
constexpr PopupItem kVectors[] = {
    {::cmd::kProcessSelectedVectors, "解算基线"}, {::cmd::kProcessSettings, "解算设置"},
    {::cmd::kVectorReport, "基线报告"},           {cmd::kDelete, "删除基线"},
    {cmd::kDisableVector, "禁用基线"},            {cmd::kEnableVector, "启用基线"},
    {cmd::kSwapEnds, "交换起终"},                 {cmd::kClearResults, "清除结果"},
    {::cmd::kAnalyseSelectedVectors, "分析基线"}, {cmd::kProperties, "基线属性"},
};
// Solving and reporting have the same labels as in the vector menu but use the baseline command
// constants, so the two tables are not interchangeable.
constexpr PopupItem kBaselines[] = {
    {::cmd::kProcessSelectedBaselines, "解算基线"}, {::cmd::kProcessSettings, "解算设置"},
    {::cmd::kBaselineReport, "基线报告"},           {cmd::kEpochList, "解算详情"},
    {::cmd::kRouteReportSettings, "报告设置"},      {cmd::kDelete, "删除基线"},
    {cmd::kClearResults, "清除结果"},               {cmd::kPhotoMatch, "图片匹配..."},
    {cmd::kCameraEventMatch, "MRK影像文件匹配..."},
};
constexpr PopupItem kStations[] = {{cmd::kProperties, "站点约束"}, {cmd::kDelete, "站点删除"}};
constexpr PopupItem kLoops[] = {
    {::cmd::kSearchLoops, "搜索闭合环"}, {::cmd::kClearLoops, "清除环记录"},
    {::cmd::kLoopSettings, "环检测设置"}, {::cmd::kLoopReport, "闭合环报告"},
};
constexpr PopupItem kRoute[] = {{cmd::kDelete, "&删除历元"}, {cmd::kRouteDisplaySettings, "显示设置"}};
// By menu convention, & marks the access key and the text after the tab names the shortcut.
constexpr PopupItem kMap[] = {
    {cmd::kMapSelect, "&选择"},          {cmd::kMapDelete, "&删除\tDel"},    {cmd::kMapProperties, "&选中属性"},
    {cmd::kMapRefresh, "&刷新"},         {cmd::kMapZoomIn, "&放大\tCtrl++"}, {cmd::kMapZoomOut, "&缩小\tCtrl+-"},
    {cmd::kEllipseLarger, "放大误差椭圆"}, {cmd::kEllipseSmaller, "缩小误差椭圆"}, {cmd::kMapSettings, "&地图配置"},
    {cmd::kNetworkCheck, "&检测网图"},   {cmd::kPrint, "打印"},
};

}  // namespace

// A new menu needs both a table and a case here; a kind without a case quietly gets an empty span.
std::span<const PopupItem> PopupMenuOf(ViewKind kind) {
    switch (kind) {
        case ViewKind::ObsFiles: return kObsFiles;
        case ViewKind::Vectors: return kVectors;
        case ViewKind::Baselines: return kBaselines;
        case ViewKind::Stations: return kStations;
        case ViewKind::Loops: return kLoops;
        case ViewKind::RouteList: return kRoute;
        case ViewKind::Map: return kMap;
        default: return {};
    }
}

}  // namespace views
