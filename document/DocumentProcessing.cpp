// The processing commands: static and kinematic processing of all or the
// selected lines, clearing solutions and adjustment results, and showing a
// baseline's epochs. Lines run through the processing dialog; without a
// window (a batch run, a test) the same controller runs them here, this
// thread standing in for the dialog's.
#include <algorithm>
#include <chrono>
#include <thread>

#include "core/MessageBox.h"
#include "document/DocumentAnalysisHost.h"
#include "document/DocumentHints.h"
#include "document/DocumentListener.h"
#include "document/HeadlessSolve.h"
#include "document/VestrelDoc.h"
#include "model/Baseline.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "model/VectorAnalysis.h"
#include "obsio/ObsFile.h"
#include "processing/Geodetic.h"
#include "processing/SolverNotify.h"
#include "processing/StaticProcessingRoad.h"
#include "processing/StaticSolverWrapper.h"

namespace {

constexpr const char* kNothingToSolveText = "没有解算的基线";
constexpr const char* kSelectBaselineText = "请先选择基线.";
constexpr const char* kNoNavigationText =
    ": 这些动态基线的观测文件缺少星历文件, 请在\"星历管理\"中为观测文件选择导航文件后再解算:";

}  // namespace

bool CVestrelDoc::RefusedWhileWorking() const {
    // The import changes the sets and the export reads the lines: commands
    // that change or free them wait for their turn. The workers' own calls
    // are theirs to make.
    if (!IsWorking()) return false;
    const std::thread::id self = std::this_thread::get_id();
    if (self == m_import.get_id() || self == m_trajectoryExport.get_id()) return false;
    ShowMessageBox(BusyText(), 1, false, false);
    return true;
}

int CVestrelDoc::MarkValidLines(CMyObjectSet* set, bool logInvalid) {
    int marked = 0;
    for (int i = 0; set && i < set->GetCount(); ++i) {
        auto* line = dynamic_cast<CMyLine*>(set->GetAt(i));
        if (!line) continue;
        if (line->IsShown()) {
            line->SetSelected(1);
            ++marked;
        } else if (logInvalid) {
            AddOutputMessage(line->GetInvalidMessage(), 0);
        }
    }
    return marked;
}

void CVestrelDoc::OnProcessStatic() {
    if (RefusedWhileWorking()) return;
    MarkValidLines(m_objects.vectors.get(), true);
    ProcessSelectedVectors();
}

void CVestrelDoc::ProcessSelectedVectors() {
    if (RefusedWhileWorking()) return;
    std::vector<CMyLine*> lines;
    for (int i = 0; i < GetVectorCount(); ++i)
        if (CVector* v = GetVector(i); v && v->IsSelected()) lines.push_back(v);
    if (lines.empty()) {
        ShowMessageBox(kNothingToSolveText, 1, false, false);
        return;
    }
    RunProcessing(lines);
}

void CVestrelDoc::OnProcessKinematic() {
    if (RefusedWhileWorking()) return;
    MarkValidLines(m_objects.baselines.get(), false);
    ProcessSelectedBaselines();
}

void CVestrelDoc::ProcessSelectedBaselines() {
    if (RefusedWhileWorking()) return;
    std::vector<CMyLine*> lines;
    std::string lacking;
    for (int i = 0; i < GetBaselineCount(); ++i) {
        CMyLine* b = GetBaseline(i);
        if (!b || !b->IsSelected()) continue;
        if (b->ShareNavigationFiles())
            lines.push_back(b);
        else
            lacking += "\n" + b->GetName();
    }
    if (lines.empty()) {
        // Say why: a baseline whose files have no navigation file is left out.
        ShowMessageBox(lacking.empty() ? std::string(kNothingToSolveText)
                                       : std::string(kNothingToSolveText) + kNoNavigationText + lacking,
                       1, false, false);
        return;
    }
    RunProcessing(lines);
}

void CVestrelDoc::RunProcessing(const std::vector<CMyLine*>& lines) {
    std::vector<const LineEndFile*> ends;
    for (const CMyLine* line : lines) {
        ends.push_back(line->GetStartFile());
        ends.push_back(line->GetEndFile());
    }
    if (!m_listener || !m_listener->RunProcessingDialog(*this, lines)) RunProcessingHere(lines);
    // The run is over and its workers have ended: the epochs the import
    // kept served it; later runs read the files. Only the files the
    // project still holds are touched (a close during the run frees them).
    for (int i = 0; i < GetObsFileCount(); ++i)
        if (CObsFile* file = GetObsFile(i); file && std::find(ends.begin(), ends.end(), file) != ends.end())
            file->ReleaseParsedEpochs();
}

void CVestrelDoc::RunProcessingHere(const std::vector<CMyLine*>& lines) {
    HeadlessSolveView view(*this);
    RunHeadlessSolve(*this, view, lines);
}

void CVestrelDoc::OnClearSolutions() {
    if (RefusedWhileWorking()) return;
    for (int i = 0; i < GetVectorCount(); ++i) {
        if (CVector* v = GetVector(i)) {
            v->ClearSolution();
            UpdateAllViews(kHintVectorChanged, v);
            OnObjectChanged(v, 1, kHintVectorChanged);
        }
    }
    for (int i = 0; i < GetBaselineCount(); ++i) {
        if (CMyLine* b = GetBaseline(i)) {
            b->ClearSolution();
            UpdateAllViews(kHintBaselineEpochChanged, b);
            OnObjectChanged(b, 1, kHintBaselineEpochChanged);
        }
    }
}

void CVestrelDoc::ShowBaselineEpochs(int listKind) {
    if (!m_listener) return;
    const int row = m_listener->GetFocusedRow(listKind);
    if (row < 0) {
        ShowMessageBox(kSelectBaselineText, 0, false, false);
        return;
    }
    CMyLine* baseline = GetBaseline(row);
    if (!baseline) return;
    m_listener->ShowViewOfType(listKind);
    UpdateAllViews(kHintShowBaselineEpochs, baseline);
}

void CVestrelDoc::OnAnalyseVectors() {
    MarkValidLines(m_objects.vectors.get(), true);
    AnalyseSelectedVectors();
}

std::string CVestrelDoc::AnalyseSelectedVectors() {
    std::vector<CVector*> vectors;
    for (int i = 0; i < GetVectorCount(); ++i)
        if (CVector* v = GetVector(i); v && v->IsSelected()) vectors.push_back(v);
    if (vectors.empty()) {
        ShowMessageBox(kNothingToSolveText, 0, false, false);
        return {};
    }
    if (m_listener && m_listener->RunAnalysisDialog(*this, vectors)) return {};
    StaticProcessingRoad road(*m_processConfig, TheStaticSolver());
    CDocumentAnalysisHost host(*this);
    CVectorAnalysis analysis(host);
    for (CVector* v : vectors) analysis.AddVector(v);
    platform::QueuedMessageTarget target([&analysis](const platform::Message& m) -> intptr_t {
        return m.code == kWmSolverNotify ? analysis.OnNotify(static_cast<int>(m.wParam), m.lParam) : 0;
    });
    const uint32_t handle = notify_targets::Register(&target);
    if (analysis.Start(road, &target, handle))
        while (!analysis.IsIdle()) target.WaitAndProcess(std::chrono::milliseconds(50));
    notify_targets::Unregister(handle);
    return analysis.GetReportText();
}
