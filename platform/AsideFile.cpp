#include "platform/AsideFile.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

fs::path AsideName(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    fs::path aside = target;
    aside += ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    return aside;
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
    // The name holds the process id, so no other live process writes it; a
    // leftover of a crashed process with the same id is simply overwritten.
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
