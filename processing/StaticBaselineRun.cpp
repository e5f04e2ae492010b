#include "processing/StaticBaselineRun.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "model/LineEndFile.h"
#include "model/MyLine.h"
#include "model/StaticSolveRoad.h"
#include "obsio/ObsFile.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "processing/BlProcessConfig.h"
#include "processing/LineFileWatch.h"
#include "processing/SolverNotify.h"
#include "processing/StaticSolverWrapper.h"

namespace {

constexpr int kFirstBds = 141;
constexpr int kLastBds = 203;

constexpr const char* kTooManyEpochs = "处理的历元数达到了最大值，余下历元不参与解算！";
constexpr const char* kTooFewEpochs = "历元数未满足解算的最低要求！";

template <class Array>
void SwapSlots(Array& slots, int position, int a, int b) {
    std::swap(slots[a][position], slots[b][position]);
}

void SwapSignal(tag_StaticEpoch& e, int position, int a, int b) {
    SwapSlots(e.signalFlag, position, a, b);
    SwapSlots(e.codeM, position, a, b);
    SwapSlots(e.phaseCycles, position, a, b);
    SwapSlots(e.modelValue, position, a, b);
    SwapSlots(e.cn0DbHz, position, a, b);
    SwapSlots(e.lockCount, position, a, b);
}

}  // namespace

void ExchangeBdsSignalSlots(tag_StaticEpoch& epoch, int strategy) {
    int first, second;
    if (strategy == kStrategyB1cB2a) {
        first = 3;
        second = 4;
    } else if (strategy == kStrategyB1aB3a) {
        first = 6;
        second = 7;
    } else {
        return;
    }
    const int n = epoch.satCount < 0 ? 0 : (epoch.satCount > 60 ? 60 : epoch.satCount);
    for (int i = 0; i < n; ++i) {
        if (epoch.satIndex[i] < kFirstBds || epoch.satIndex[i] > kLastBds) continue;
        SwapSignal(epoch, i, 0, first);
        SwapSignal(epoch, i, 1, second);
    }
}

CStaticBaselineRun::CStaticBaselineRun(CStaticSolverWrapper& solver) : m_solver(solver) {}

void CStaticBaselineRun::PostState(int state, int code, intptr_t lParam) {
    m_info->statusWord = state;
    SendSolverNotify(*m_info, code, lParam);
    // The dialog sets the word from its own thread.
    if (std::atomic_ref<int32_t>(m_info->cancelWord).load()) throw kThrowUserCancel;
}

void CStaticBaselineRun::PostText(int state, const char* text) {
    PostState(state, kNotifyText, reinterpret_cast<intptr_t>(text));
}

int CStaticBaselineRun::Run(CMyLine& line, int mode) {
    const LineFileWatch files(line);
    try {
        PostState(kStateRunStarted, kNotifyRunStart, 0);
        if (FeedEpochs(mode, line, files)) m_solver.SolveBaseline(mode);
    } catch (int code) {
        if (code == kThrowUserCancel) {
            // The stop cuts the walk short, but a file that cannot be read
            // is still why the line gets no new solution: named, the line
            // is not taken for one stopped while it was solved. The walk
            // may have ended before it learned how much of the file reads.
            files.RefuseIfUnreadable(line, *m_info, true);
            line.StopRun();
            return 1;
        }
        const char* text = code == kThrowMemory   ? "memory error, break!"
                           : code == kThrowMatrix ? "matrix error, exit!"
                                                  : "Exception exit!";
        try {
            PostText(kStateText, text);
        } catch (int) {
            // A cancel during the error line ends the run as silently.
        }
    } catch (const std::exception& e) {
        try {
            PostText(kStateTextException, e.what());
        } catch (int) {
        }
    }
    return 1;
}

bool CStaticBaselineRun::FeedEpochs(int mode, CMyLine& line, const LineFileWatch& files) {
    const uint64_t startTick = platform::TickCountMs();
    // Only an observation file carries ephemerides; the start file's
    // navigation data serves both ends. The dialog's thread loaded them
    // before this worker started (LoadLineEphemerides): the run only sends.
    if (const auto* file = dynamic_cast<const CObsFile*>(line.GetStartFile())) {
        std::string refusal;
        file->SendEphemerides(&m_solver, &refusal);
        // The user chose precise orbits: a refused file is said, not passed over.
        if (!refusal.empty()) PostState(kStateWarning, kNotifyWarning, reinterpret_cast<intptr_t>(refusal.c_str()));
    }

    auto start = std::make_unique<tag_StaticEpoch>();
    auto end = std::make_unique<tag_StaticEpoch>();
    int epochs = 0;
    for (bool ok = line.FirstCommonEpoch(m_info->sampleIntervalMs, *start, *end); ok;
         ok = line.NextCommonEpoch(*start, *end)) {
        PostState(kStateEpoch, kNotifyEpoch, static_cast<intptr_t>(static_cast<int>(start->secondOfWeek)));
        ExchangeBdsSignalSlots(*start, m_info->processingMode);
        ExchangeBdsSignalSlots(*end, m_info->processingMode);
        const int stored = mode == StaticSolveRoad::kModeAnalyse
                               ? m_solver.AnalyseTwoEpoch(mode, start.get(), end.get())
                               : m_solver.AddEpoch(mode, start.get(), end.get());
        // A refused pair answers -1 and one past the limit 0: the count the
        // solver reached stands, whatever the pairs after it gave.
        epochs = std::max(epochs, stored);
        if (m_info->maxEpochs > 0 && epochs >= m_info->maxEpochs) {
            PostState(kStateWarning, kNotifyWarning, reinterpret_cast<intptr_t>(kTooManyEpochs));
            break;
        }
    }

    const std::string elapsed =
        platform::Format("Time: %lf", static_cast<double>(platform::TickCountMs() - startTick) / 1000.0);
    PostText(kStateRunFinished, elapsed.c_str());
    const bool tooFew = epochs < m_info->minEpochs;
    // The files are the reason: the epochs a lost file left the walk say
    // nothing of the data.
    if (files.RefuseIfUnreadable(line, *m_info, tooFew || epochs == 0)) return false;
    if (tooFew) {
        PostState(kStateWarning, kNotifyWarning, reinterpret_cast<intptr_t>(kTooFewEpochs));
        return false;
    }
    return true;
}
