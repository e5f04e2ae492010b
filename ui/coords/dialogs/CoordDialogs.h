// The coordinate conversion dialog and the coordinate-system manager without
// windows: what each hands the datum-manager component, what it reads back,
// when the datum library is read again, and the conversion dialog's layout
// rule. The manager command's work on an open project is here too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/coords/dialogs/DatumManagerModel.h"
#include "core/TorvinDatum.h"

class CDatumLib;
class CProjectTemplate;
class CVestrelDoc;

class CConvertDlgModel {
public:
    // The open project's coordinate system, or none.
    explicit CConvertDlgModel(std::optional<TORVIN_DATUM> projectDatum) : m_projectDatum(std::move(projectDatum)) {}
    bool DatumGiven() const { return m_projectDatum.has_value(); }
    // Puts the component in convert mode and hands it the project's whole
    // record (zone, sign flags, hemisphere and scales included).
    void Initialise(CDatumManagerModel& component) const;

private:
    std::optional<TORVIN_DATUM> m_projectDatum;
};

struct DialogRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const DialogRect&) const = default;
};
struct ConvertDlgLayout {
    DialogRect component;
    std::vector<DialogRect> buttons;  // delete, open, insert, save, convert
    DialogRect exit;
};
inline constexpr int kConvertDlgMinWidth = 600;
inline constexpr int kConvertDlgMinHeight = 400;
// Lays the dialog out for a client area; a smaller area than 600 × 400
// leaves the layout as it is and gives false.
bool LayoutConvertDlg(int clientWidth, int clientHeight, ConvertDlgLayout& layout);

class CDatumManageModel {
public:
    CDatumManageModel(std::string datumName, CDatumLib& library) : m_name(std::move(datumName)), m_library(library) {}

    // Shows the library's record of the name (nothing is handed over when
    // the library lacks it) and lists the library.
    void Initialise(CDatumManagerModel& component);
    // Empty when the dialog may close: the component's record is taken and
    // the library read again; else the message to show, the dialog stays.
    std::string Ok(CDatumManagerModel& component);
    // The library is read again whichever button closed the dialog.
    void Cancel();
    const TORVIN_DATUM& Datum() const { return m_datum; }

private:
    std::string m_name;
    CDatumLib& m_library;
    TORVIN_DATUM m_datum;
};

// The name the manager opens on: the coordinate system of the project's
// template, empty without a project or when the template is gone.
std::string ManagerPresetName(const CVestrelDoc* doc, CProjectTemplate& templates);
// After the manager closed with OK on an open project: the project takes
// its template's coordinate system again (the library may have changed it)
// and its views learn of it. False when the template is gone.
bool ApplyManagedCoordSystem(CVestrelDoc& doc, CProjectTemplate& templates, CDatumLib& datums);
// Shown after the manager changed a project's system.
inline constexpr const char* kCoordSysChangedText = "如果坐标系统发生变化，请重新解算基线和网平差!";
