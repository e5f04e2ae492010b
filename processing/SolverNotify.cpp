/*
 * Maps 32-bit handles to message targets in one mutex-guarded table, so workers can reach a window
 * through the number in their solve record.
 */
#include "processing/SolverNotify.h"

#include <map>
#include <mutex>

#include "Basaltdll.h"

namespace {

struct TargetTable {
    std::mutex mutex;
    std::map<uint32_t, platform::MessageTarget*> targets;
    uint32_t last = 0;
};

TargetTable& Table() {
    // Built on first use, which the language makes thread-safe.
    static TargetTable table;
    return table;
}

}  // namespace

namespace notify_targets {

// The counter keeps climbing, so after handle 1 is unregistered the next is 2, not 1 again.
uint32_t Register(platform::MessageTarget* target) {
    TargetTable& t = Table();
    std::lock_guard lock(t.mutex);
    // 0 stands for "no window" in the record, so it is never handed out.
    do ++t.last;
    while (t.last == 0 || t.targets.count(t.last));
    t.targets.emplace(t.last, target);
    return t.last;
}

void Unregister(uint32_t handle) {
    TargetTable& t = Table();
    std::lock_guard lock(t.mutex);
    t.targets.erase(handle);
}

platform::MessageTarget* Find(uint32_t handle) {
    TargetTable& t = Table();
    std::lock_guard lock(t.mutex);
    const auto it = t.targets.find(handle);
    return it == t.targets.end() ? nullptr : it->second;
}

}  // namespace notify_targets

intptr_t SendSolverNotify(const tagSOLVEINFO& info, int code, intptr_t lParam) {
    // Find has released the table's lock before Send runs, so a handler may itself register or
    // unregister.
    platform::MessageTarget* target = notify_targets::Find(info.hNotifyWindow);
    return target ? target->Send(kWmSolverNotify, static_cast<uintptr_t>(code), lParam) : 0;
}
