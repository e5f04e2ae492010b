// The document's background work and the process-wide hooks a project
// holds while it is open. The user-interface thread never blocks on a
// worker: the workers send their output lines, progress and results to that
// thread and wait for it, so it keeps handling them (the hand-overs and the
// wait handler) until the worker has ended.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "coords/GridFileWarning.h"
#include "document/VestrelDoc.h"
#include "document/WorkerHandOver.h"

namespace {

constexpr const char* kBusyText = "数据处理中，请等待当前任务结束后再试。";

// The projects that took the warnings, the latest last; the user-interface
// thread alone changes it.
std::vector<CVestrelDoc*>& WarningOwners() {
    static std::vector<CVestrelDoc*> owners;
    return owners;
}

void InstallSinkOf(CVestrelDoc* doc) {
    if (!doc) {
        SetGridFileWarningSink(nullptr);
        return;
    }
    SetGridFileWarningSink([doc](const std::string& line) { doc->AddOutputMessage(line, 1); });
}

}  // namespace

const char* CVestrelDoc::BusyText() { return kBusyText; }

void CVestrelDoc::WaitWhile(const std::atomic<bool>& running) {
    while (running) {
        const size_t taken = TakeHandOvers();
        if (m_waitHandler)
            m_waitHandler();
        else if (taken == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void CVestrelDoc::SetHandOverWakeUp(std::function<void()> wakeUp) { m_handOver->SetWakeUp(std::move(wakeUp)); }

size_t CVestrelDoc::TakeHandOvers() { return m_handOver->TakePending(); }

bool CVestrelDoc::JoinWorker(std::thread& worker, const std::atomic<bool>& running) {
    if (!worker.joinable()) return false;
    // A worker calling this (none does) would wait for itself.
    if (worker.get_id() == std::this_thread::get_id()) return false;
    WaitWhile(running);
    worker.join();
    return true;
}

bool CVestrelDoc::WaitForImport() { return JoinWorker(m_import, m_importRunning); }

bool CVestrelDoc::WaitForTrajectoryExport() { return JoinWorker(m_trajectoryExport, m_trajectoryExportRunning); }

void CVestrelDoc::FinishWorkers(bool stop) {
    if (stop && IsWorking()) m_stopWork = true;
    WaitForImport();
    WaitForTrajectoryExport();
    m_stopWork = false;
}

void CVestrelDoc::TakeWarnings() {
    auto& owners = WarningOwners();
    owners.erase(std::remove(owners.begin(), owners.end(), this), owners.end());
    owners.push_back(this);
    InstallSinkOf(this);
}

void CVestrelDoc::ReleaseWarnings() {
    auto& owners = WarningOwners();
    const auto found = std::find(owners.begin(), owners.end(), this);
    if (found == owners.end()) return;
    const bool latest = found + 1 == owners.end();
    owners.erase(found);
    // Only the project that holds them hands them on: another project given
    // up (a refused open, the old project after a new one) leaves them be.
    if (latest) InstallSinkOf(owners.empty() ? nullptr : owners.back());
}
