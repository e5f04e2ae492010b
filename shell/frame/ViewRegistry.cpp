/*
 * Keeps the registered view kinds in one map keyed by type, so a later registration overwrites an
 * earlier one and the listed types come out ascending.
 */
#include "shell/frame/ViewRegistry.h"

#include <map>

namespace {

// Filled by static initialisers before main; only read afterwards.
std::map<int, ViewKind>& Kinds() {
    // Built on first use, so a registration from another source file's static initialiser finds it
    // ready.
    static std::map<int, ViewKind> kinds;
    return kinds;
}

}  // namespace

bool RegisterViewKind(ViewKind kind) {
    const int type = kind.type;
    Kinds()[type] = std::move(kind);
    return true;
}

const ViewKind* FindViewKind(int type) {
    const auto found = Kinds().find(type);
    return found == Kinds().end() ? nullptr : &found->second;
}

std::vector<int> RegisteredViewTypes() {
    std::vector<int> types;
    for (const auto& [type, kind] : Kinds()) types.push_back(type);
    return types;
}
