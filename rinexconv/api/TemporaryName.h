// The part of a file's name that fits in a temporary name of its folder:
// a name the folder takes must never fail for the temporary file written
// beside it and renamed into place. The library and obsforge name their
// temporary files alike, so that either removes what a killed run of the
// other left.
#pragma once

#include <unistd.h>

#include <climits>
#include <string>

namespace obsmill {

// `name` cut to leave `extra` bytes free within the folder's name limit, on
// whole UTF-8 characters; at least one byte stays, so that the temporary
// name keeps the pattern the clean-up of killed runs recognises.
inline std::string NameForTemporary(const std::string& folder, const std::string& name, size_t extra) {
    const long longest = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const size_t limit = longest > 0 ? size_t(longest) : size_t(NAME_MAX);
    if (name.size() + extra <= limit) return name;
    size_t keep = limit > extra ? limit - extra : 1;
    while (keep > 1 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep);
}

}  // namespace obsmill
