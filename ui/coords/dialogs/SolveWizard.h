// The four- and seven-parameter wizards without windows: the read-back of
// the previous solve's log, the choice of the two coordinate systems, the
// page of one common point and the walk through the point list, the solve
// and its result page. The windows in ui/coords show what these decide.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "coords/CommonPoint.h"
#include "core/TorvinDatum.h"
#include "platform/Programs.h"

class CDatumLib;

enum class SolveWizardKind { Four, Seven };

inline constexpr const char* kFourParameterLogName = "FourParament.log";
inline constexpr const char* kSevenParameterLogName = "Seven.log";
// The four-parameter solver takes at most this many entries.
inline constexpr int kFourParameterCapacity = 256;

// What the previous solve's log offers again: the two systems and the points.
struct SolveLogPrefill {
    std::string systemA, systemB;
    std::vector<CommonPoint> points;
};
// Nothing (empty names, no points) when the file cannot be read or is no
// regular file (a pipe is never opened). A point block cut short by the
// end of the file is dropped.
SolveLogPrefill ReadSolveLogPrefill(const std::string& path);

// How a point page was left.
enum SolvePageButton { kSolvePageBack = 0, kSolvePageNext = 1, kSolvePageFinish = 2, kSolvePageCancel = 3 };

// The page of one common point: its fields, the buttons it enables and the
// labels of its coordinate kinds.
class CSolvePointPage {
public:
    CSolvePointPage(int entryIndex, int validBefore, int minimum, bool last, CommonPoint point);

    // "Pleast input next point: N", N counted from 1.
    std::string Caption() const;
    bool BackEnabled() const { return m_entryIndex > 0; }
    // The last entry the list can take has no next page.
    bool NextEnabled() const { return !m_last; }
    bool FinishEnabled() const { return m_validCount >= m_minimum; }

    // The "有效" box: the valid count follows it.
    void SetValid(bool valid);
    // A kind list's choice (side 0 system A, 1 system B).
    void SetKind(int side, int kind);
    // The three labels of a side, by its kind.
    std::array<std::string, 3> Labels(int side) const;

    CommonPoint& Point() { return m_point; }
    const CommonPoint& Point() const { return m_point; }
    int EntryIndex() const { return m_entryIndex; }
    int ValidCount() const { return m_validCount; }
    int Minimum() const { return m_minimum; }

private:
    int m_entryIndex;
    int m_validCount;
    int m_minimum;
    bool m_last;
    CommonPoint m_point;
};

// One run of a wizard over the datum library and the project folder.
class CSolveWizard {
public:
    // Reads the previous log of its kind from the folder (which ends with a
    // separator, or is empty).
    CSolveWizard(SolveWizardKind kind, const std::string& projectFolder, CDatumLib& library);

    SolveWizardKind Kind() const { return m_kind; }
    const std::string& LogPath() const { return m_logPath; }

    // ---- step 1 ----
    // The library's names in library order, for both lists.
    std::vector<std::string> SystemNames() const { return m_names; }
    // Index of the preset name in SystemNames, -1 when the library lacks it.
    int PresetIndex(int side) const;
    const std::string& SystemName(int side) const { return side == 0 ? m_systemA : m_systemB; }
    // The names the user took; a name the library does not hold gives the
    // default record.
    void ChooseSystems(const std::string& systemA, const std::string& systemB);
    const TORVIN_DATUM& System(int side) const { return side == 0 ? m_recordA : m_recordB; }

    // ---- step 2 ----
    // The page of the entry to show now.
    CSolvePointPage CurrentPage() const;
    enum class Step { ShowPage, Solve, End };
    // Takes the page's fields (unless cancelled) and moves by its button.
    Step LeavePage(int button, const CSolvePointPage& page);
    const std::vector<CommonPoint>& Points() const { return m_points; }
    int EntryIndex() const { return m_entry; }

    // ---- the solve and step 3 ----
    // Solves over the entries up to the one Finish was pressed on; false
    // (the wizard ends without a message) when the points do not suffice or
    // the solver refuses them. The current coordinate system is kept.
    bool Solve();
    // The result page: labels and texts, in page order.
    const std::vector<std::string>& ResultLabels() const { return m_resultLabels; }
    const std::vector<std::string>& ResultTexts() const { return m_resultTexts; }
    // "&查看": the log in the desktop's viewer, its path one argument.
    using Opener = std::function<platform::ProgramRun(const std::string&)>;
    platform::ProgramRun ViewLog(const Opener& open = platform::OpenWithDefaultApp) const;

private:
    int Minimum() const { return m_kind == SolveWizardKind::Four ? 2 : 3; }
    int ValidAmong(int count) const;

    SolveWizardKind m_kind;
    CDatumLib& m_library;
    std::string m_logPath;
    std::vector<std::string> m_names;
    std::string m_systemA, m_systemB;
    TORVIN_DATUM m_recordA, m_recordB;
    std::vector<CommonPoint> m_points;
    int m_entry = 0;
    int m_finishCount = 0;
    std::vector<std::string> m_resultLabels, m_resultTexts;
};
