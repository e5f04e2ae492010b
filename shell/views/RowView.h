// The common logic of the list views whose rows are project objects: the
// column table, filling rows through each object's own list row, the
// reaction to update hints, forwarding the focused row to the program and
// the delete command. Headless: the wx window hands it a list control.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ListControl.h"
#include "shell/views/ViewBus.h"
#include "shell/views/ViewHints.h"

class CMyObject;
class CMyObjectSet;
class CObsFile;
class CVestrelDoc;

namespace views {

// Questions asked before deleting, as the program words them.
inline constexpr const char* kAskDeleteObjects = "确定删除选中的对象?";
inline constexpr const char* kAskDeleteStations = "确定删除选中站点?";
inline constexpr const char* kAskDeleteLine = "确定删除%1\r\n(%2)基线吗?";
inline constexpr const char* kKnownCoordinateError = "已知点坐标有误，可能是格式问题，请参考默认情况格式！";
inline constexpr const char* kFilePropertiesChanged = "如果观测文件属性发生变化，请重新解算基线和网平差!";
inline constexpr const char* kSelectLineFirst = "请先选择基线.";
inline constexpr const char* kNoResultsYet = "未检测到解算结果，请先解算.";
inline constexpr const char* kAskSwapEnds = "交换基线起点终点，解算结果将被清除，确定交换?";
inline constexpr const char* kSelectObsFileFirst = "请选择观测文件.";
inline constexpr const char* kNoMarkersForPhotos = "当前基线没有Marker信息，无法进行图片匹配";
inline constexpr const char* kNotKinematicData = "不是动态数据";
inline constexpr const char* kAskImportPpkPoints = "这是PPK数据，你确定导入该文件吗";

// Asks OK/Cancel through the installed message box; true on OK.
bool AskOkCancel(const std::string& text);
void ShowMessage(const std::string& text, int kind = 0);

class RowView : public ViewReceiver {
public:
    RowView(ViewKind kind, CVestrelDoc* doc, platform::ListControl& list, ViewBus& bus, ViewHost& host);
    ~RowView() override;
    RowView(const RowView&) = delete;
    RowView& operator=(const RowView&) = delete;

    ViewKind Kind() const { return m_kind; }
    int GetFocusedIndex() const { return m_list.FocusedRow(); }
    virtual int GetObjectCount() const = 0;
    virtual std::string GetTitleText() const = 0;
    virtual void EditFocusedObject() = 0;
    // Inserts (update false) or rewrites (true) the rows of all objects.
    virtual void FillRows(bool update);
    virtual std::vector<platform::ListColumn> Columns() const = 0;
    // The object the view lists at a set index; null for an empty slot.
    virtual CMyObject* ObjectAt(int index) const = 0;

    void InitialUpdate();
    // Inserts the columns when the list has none; with `modeMayChange`, a
    // new list mode first deletes every column and row.
    void SetupColumns(bool modeMayChange);
    void OnUpdate(int hint, CMyObject* object) override;
    void ForgetProject() override;

    // The list told the view a row took the focus.
    virtual void OnRowFocused(int row);
    // The list told the view a row was selected. The toolkit's list makes
    // its first row the focused one on its own, without a word, when it
    // takes the keyboard focus: a click on that row only selects it, and
    // that choice counts as a focus change would.
    void OnRowSelected(int row);
    // Double click: the view's own kind of object opens its properties.
    virtual void OnDoubleClick(int row);
    // The delete command (one question per row).
    virtual void DeleteSelected();
    // Row commands a view offers; false when the view does not know it.
    virtual bool RunCommand(int id);
    virtual bool IsCommandEnabled(int id) const;

    // The tools a row command opens live in the program's frame: the view
    // marks what they work on and hands the command on through this.
    void SetToolOpener(std::function<void(int id)> open) { m_openTool = std::move(open); }

    int ListMode() const { return m_listMode; }
    void SetListMode(int mode) { m_listMode = mode; }
    platform::ListControl& List() { return m_list; }
    CVestrelDoc* Document() const { return m_doc; }

protected:
    void Broadcast(int hint, CMyObject* object) { m_bus.Broadcast(this, hint, object); }
    void Refill();
    void RewriteRowOf(CMyObject* object);
    void SelectOnlyRowOf(CMyObject* object);
    void SelectOnlyRow(int row);
    CMyObject* ObjectOfRow(int row) const { return static_cast<CMyObject*>(m_list.RowData(row)); }
    CMyObject* FocusedObject() const;
    std::vector<CMyObject*> SelectedObjects() const;
    virtual void ApplyEffect(ViewEffect effect, CMyObject* object);
    // The marking step of processing and analysing chosen lines: the lines
    // of `set` are unmarked, then each selected row's line is marked when it
    // is in use, else named in the output pane. False (and said) without a
    // selection.
    bool MarkSelectedLines(CMyObjectSet* set);
    // Ask once, remove every selected object through the document and, when
    // any went, tell the views with `hint` and refresh the frame.
    void DeleteSelectedAskingOnce(const std::string& question, int hint);
    void OpenTool(int id) {
        if (m_openTool) m_openTool(id);
    }

    ViewKind m_kind;
    CVestrelDoc* m_doc;  // not owned
    platform::ListControl& m_list;
    ViewBus& m_bus;
    ViewHost& m_host;
    int m_listMode = 0;
    int m_columnSetMode = 0;
    bool m_updating = false;  // inside OnUpdate
    std::function<void(int)> m_openTool;
};

// Menu and command ids the list views answer.
namespace cmd {
inline constexpr int kDelete = 32833;
inline constexpr int kProperties = 32889;
inline constexpr int kDisableVector = 32989;
inline constexpr int kEnableVector = 32988;
inline constexpr int kSwapEnds = 32849;
inline constexpr int kClearResults = 32919;
inline constexpr int kEpochList = 32866;
inline constexpr int kRouteDisplaySettings = 32975;
inline constexpr int kQualityAnalysis = 32997;
inline constexpr int kRinexConversion = 33020;
inline constexpr int kPhotoMatch = 33030;
inline constexpr int kCameraEventMatch = 33036;
}  // namespace cmd

class ObsView final : public RowView {
public:
    ObsView(CVestrelDoc* doc, platform::ListControl& list, ViewBus& bus, ViewHost& host)
        : RowView(ViewKind::ObsFiles, doc, list, bus, host) {}
    int GetObjectCount() const override;
    std::string GetTitleText() const override { return "观测文件"; }
    void EditFocusedObject() override;
    std::vector<platform::ListColumn> Columns() const override;
    CMyObject* ObjectAt(int index) const override;
    void DeleteSelected() override;
    bool RunCommand(int id) override;
    bool IsCommandEnabled(int id) const override;

private:
    // Marks the files a tool works on: the selected ones, each by `mark`;
    // every other file is unmarked. False (and said) without a selection.
    bool MarkSelectedFiles(const std::function<bool(const CObsFile&)>& mark);
};

class VectorView final : public RowView {
public:
    VectorView(CVestrelDoc* doc, platform::ListControl& list, ViewBus& bus, ViewHost& host)
        : RowView(ViewKind::Vectors, doc, list, bus, host) {}
    int GetObjectCount() const override;
    std::string GetTitleText() const override { return "静态基线"; }
    void EditFocusedObject() override;
    std::vector<platform::ListColumn> Columns() const override;
    CMyObject* ObjectAt(int index) const override;
    void DeleteSelected() override;
    bool RunCommand(int id) override;
    bool IsCommandEnabled(int id) const override;
};

class BaselineView final : public RowView {
public:
    BaselineView(CVestrelDoc* doc, platform::ListControl& list, ViewBus& bus, ViewHost& host)
        : RowView(ViewKind::Baselines, doc, list, bus, host) {}
    int GetObjectCount() const override;
    std::string GetTitleText() const override { return "动态基线"; }
    void EditFocusedObject() override;
    std::vector<platform::ListColumn> Columns() const override;
    CMyObject* ObjectAt(int index) const override;
    void DeleteSelected() override;
    bool RunCommand(int id) override;
    bool IsCommandEnabled(int id) const override;
    void OnDoubleClick(int row) override;

private:
    // The photo tools work on the program's current baseline.
    void OpenBaselineTool(int id);
};

class StationView final : public RowView {
public:
    StationView(CVestrelDoc* doc, platform::ListControl& list, ViewBus& bus, ViewHost& host)
        : RowView(ViewKind::Stations, doc, list, bus, host) {}
    int GetObjectCount() const override;
    std::string GetTitleText() const override { return "站点"; }
    void EditFocusedObject() override;
    std::vector<platform::ListColumn> Columns() const override;
    CMyObject* ObjectAt(int index) const override;
    void DeleteSelected() override;
};

}  // namespace views
