#include "platform/AsideFile.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "asidetag/AsideTag.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// The writer's tag of an aside file's name ("<name>.~<tag>-<counter>"), or
// an empty view when the name is not one.
std::string_view WriterTag(std::string_view name) {
    const size_t tilde = name.rfind(".~");
    if (tilde == std::string_view::npos || tilde == 0) return {};
    const size_t dash = name.rfind('-');
    if (dash == std::string_view::npos || dash <= tilde + 2 || dash + 1 == name.size() || name.size() - dash - 1 > 10)
        return {};
    for (size_t i = dash + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return {};
    return name.substr(tilde + 2, dash - tilde - 2);
}

// The target's name as far as it fits in a name of its folder beside
// `extra` bytes: a name the folder takes must not fail for its aside file.
// Whole UTF-8 characters only; at least one byte stays, so that the name
// keeps the pattern WriterTag recognises.
std::string NameForAside(const fs::path& target, size_t extra) {
    const std::string name = target.filename().string();
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t limit = longest > 0 ? static_cast<size_t>(longest) : static_cast<size_t>(NAME_MAX);
    if (name.size() + extra <= limit) return name;
    size_t keep = limit > extra ? limit - extra : 1;
    while (keep > 1 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep);
}

}  // namespace

void RemoveLeftAsideFiles(const fs::path& folder) {
    std::error_code error;
    const fs::path where = folder.empty() ? fs::path(".") : folder;
    for (fs::directory_iterator it(where, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string_view tag = WriterTag(name);
        if (tag.empty() || !asidetag::LeftByEndedProcessHere(tag)) continue;
        std::error_code ignored;
        if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) fs::remove(it->path(), ignored);
    }
}

fs::path AsideName(const fs::path& target) {
    RemoveLeftAsideFiles(target.parent_path());
    static std::atomic<unsigned> counter{0};
    // A name already there is passed over: a killed run whose process id
    // this process has got again (ids repeat, in containers above all)
    // counted from 0 too, and its leftovers stay while this process runs.
    for (;;) {
        const std::string suffix = ".~" + asidetag::ThisProcess() + "-" + std::to_string(counter++);
        const fs::path aside = target.parent_path() / (NameForAside(target, suffix.size()) + suffix);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(aside, ec)) || ec) return aside;
    }
}

bool RenameIntoPlace(const fs::path& aside, const fs::path& target) {
    if (std::rename(aside.c_str(), target.c_str()) == 0) return true;
    std::error_code ignored;
    fs::remove(aside, ignored);
    return false;
}

AsideFile::~AsideFile() { Abandon(); }

bool AsideFile::Open(const fs::path& target) {
    Abandon();
    m_target = target;
    m_aside = AsideName(target);
    // The name holds the machine and the process id, so no other live
    // process writes it.
    m_stream.open(m_aside, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!m_stream.is_open()) m_aside.clear();
    return m_stream.is_open();
}

bool AsideFile::Commit() {
    if (!m_stream.is_open()) return false;
    m_stream.flush();
    const bool written = static_cast<bool>(m_stream);
    m_stream.close();
    const bool closed = !m_stream.fail();
    const fs::path aside = std::move(m_aside);
    m_aside.clear();
    if (!written || !closed) {
        std::error_code ignored;
        fs::remove(aside, ignored);
        return false;
    }
    return RenameIntoPlace(aside, m_target);
}

void AsideFile::Abandon() {
    if (m_stream.is_open()) m_stream.close();
    m_stream.clear();
    if (!m_aside.empty()) {
        std::error_code ignored;
        fs::remove(m_aside, ignored);
        m_aside.clear();
    }
}

}  // namespace platform
