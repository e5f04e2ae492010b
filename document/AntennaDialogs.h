// The antenna manager, editor and chooser without their windows: what they
// list and show, what they refuse, and what OK does to the antenna library
// or hands to the caller.
#pragma once

#include <string>
#include <vector>

#include "document/Antenna.h"

class CAntennaLib;

// The editor "天线": one model's name and geometry, with its ANTEX offsets
// and patterns shown read-only.
class CAntennaEditor {
public:
    // Copies name, R0, h0, h1 and the whole model (for the table).
    void SetData(bool editMode, const CAntenna& antenna);
    bool IsNameEditable() const { return !m_editMode; }

    // The table: "Freq", "E[mm]", "N[mm]", "H[mm]" and 17 zenith columns.
    static std::vector<std::string> Columns();
    // "L1" and "L2": east, north, up offsets and the pattern of each
    // column's zenith angle, "%.2f".
    std::vector<std::vector<std::string>> Rows() const;

    // OK: the name is trimmed; an empty one is refused with its message.
    bool Accept();
    // Name and geometry into the caller's model; its other fields stay.
    void GetResult(CAntenna& out) const;

    std::string name;
    double R0 = 0.0, h0 = 0.0, h1 = 0.0;

private:
    bool m_editMode = false;
    CAntenna m_model;
};

// The chooser "天线" of an observation file: antenna type, measuring kind
// and measured height.
class CAntennaChooser {
public:
    void SetData(const std::string& name, double height, int kind, const CAntennaLib* library);

    // Every model name of the library in library order.
    std::vector<std::string> Names() const;
    // The first entry that begins with the given name; -1 when none does.
    int SelectedRow() const;
    // "相位中心", "天线底部", "测量标志".
    static std::vector<std::string> KindNames();

    // OK with the combo box's text, the kind row and the height typed.
    void Accept(const std::string& typeText, int kind, double height);
    // The kind comes back normalised (1 and 2 stay, else 0).
    void GetResult(std::string& name, double& height, int& kind) const;

    const std::string& Name() const { return m_name; }
    double Height() const { return m_height; }
    int Kind() const { return m_kind; }

private:
    std::string m_name;
    double m_height = 0.0;
    int m_kind = 0;
    const CAntennaLib* m_library = nullptr;
};

// The manager "GPS/GNSS天线管理": works on the library at once.
class CAntennaManager {
public:
    explicit CAntennaManager(CAntennaLib& library);

    // Every name in library order; the first model becomes current.
    std::vector<std::string> Refresh();
    const CAntenna& Current() const { return m_current; }
    bool HasCurrent() const { return m_hasCurrent; }
    // R0, h0 and h1 of the current model, "%.4lf".
    std::string R0Text() const;
    std::string H0Text() const;
    std::string H1Text() const;

    // A list selection: the model of that name becomes current.
    void Select(const std::string& name);
    // The editor's result in add mode: an existing name is replaced after
    // the question (offsets and patterns then zero); true when the library changed.
    bool Add(const CAntennaEditor& editor);
    // The editor's result in edit mode on the current model.
    bool Edit(const CAntennaEditor& editor);
    // "&删除" after its question; the last model is never removed.
    bool Delete();
    // "导入...": every model of the ANTEX file offered to the library; the
    // summary shown. Returns the number added.
    int Import(const std::string& path);
    const std::string& LastImportSummary() const { return m_summary; }

    // The editor as "&添加..." and "&编辑..." open it.
    CAntennaEditor NewModelEditor() const;
    CAntennaEditor CurrentModelEditor() const;

private:
    CAntennaLib& m_library;
    CAntenna m_current;
    bool m_hasCurrent = false;
    std::string m_summary;
};

inline constexpr const char* kEnterAntennaTypeText = "请输入天线类型";
inline constexpr const char* kOverwriteAntennaQuestion = "覆盖已有天线?";
inline constexpr const char* kDeleteQuestion = "确实需要删除吗？";
inline constexpr const char* kLastAntennaText = "不允许删除最后一个天线配置!";
inline constexpr const char* kAntexImportSummary = "处理天线%d个，导入%d个\r\n下列天线已经存在，未导入：\r\n";
