// The one private message between the processing workers and the progress
// dialog: its codes, the state codes the drivers leave in the solve record
// before each message, and the table that turns the record's 32-bit window
// handle back into the dialog's message target.
#pragma once

#include <cstdint>

#include "platform/MessageTarget.h"

struct tagSOLVEINFO;

inline constexpr uint32_t kWmSolverNotify = platform::kWmUser + 100;

// The message's wParam.
enum SolverNotifyCode : int {
    kNotifyWarning = 0,
    kNotifyEpoch = 300,
    kNotifyRunStart = 50100,
    kNotifyAnalysisDone = 50101,
    kNotifySolverText = 50102,
    kNotifySolverError = 50103,
    kNotifyWorkerDone = 50186,
    kNotifyIgnored = 50188,
    kNotifyText = 50200,
    kNotifyReportBlock = 50300,
};

// Written into the record's status word just before each message.
enum SolveStateCode : int {
    kStateRunStarted = 30000,
    kStateText = 30200,
    kStateEpoch = 30250,
    kStateTextException = 31000,
    kStateRunFinished = 33000,
    kStateWarning = -3,
};

// The ints a worker throws; the drivers catch them at the end of a run.
inline constexpr int kThrowMemory = 10;
inline constexpr int kThrowMatrix = 30;
inline constexpr int kThrowUserCancel = 30001;

// The record carries the dialog as a 32-bit handle value: a target is
// registered for as long as it takes messages and found by its handle.
namespace notify_targets {
uint32_t Register(platform::MessageTarget* target);
void Unregister(uint32_t handle);
// Null when no target has that handle (0 never has one).
platform::MessageTarget* Find(uint32_t handle);
}  // namespace notify_targets

// Sends WM_SOLVER_NOTIFY to the record's window and answers its result; 0
// when the record names no live window.
intptr_t SendSolverNotify(const tagSOLVEINFO& info, int code, intptr_t lParam);
