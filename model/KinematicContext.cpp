#include "model/KinematicContext.h"

#include <atomic>

namespace {
// Process-wide by design: one document layer installs it at start-up.
std::atomic<KinematicContextLookup> g_lookup{nullptr};
}  // namespace

void InstallKinematicContextLookup(KinematicContextLookup lookup) { g_lookup = lookup; }

const KinematicContext* KinematicContextOf(CVestrelDoc* doc) {
    const KinematicContextLookup lookup = g_lookup;
    return doc && lookup ? lookup(doc) : nullptr;
}
