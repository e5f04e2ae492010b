#include "asidetag/AsideTag.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <limits>

namespace asidetag {

namespace {

bool SafeByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// The process id of a tag's tail (digits only, as the writer put them), or
// 0 when it is none.
pid_t ProcessId(std::string_view digits) {
    if (digits.empty() || digits.size() > 10) return 0;
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value > 0 && value <= std::numeric_limits<pid_t>::max() ? static_cast<pid_t>(value) : 0;
}

// Only "no such process" says it ended: EPERM is one of another user.
bool HasEnded(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string HostComponent(std::string_view host) {
    if (host.empty()) return "localhost";
    std::string safe(host);
    for (char& c : safe)
        if (!SafeByte(c)) c = '_';
    return safe;
}

std::string ThisHost() {
    // The name cannot change under a running process's files in any way
    // that matters here: read once.
    static const std::string host = [] {
        char name[HOST_NAME_MAX + 1] = {};
        if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
        return HostComponent(name);
    }();
    return host;
}

std::string ThisProcess() { return ThisHost() + "-" + std::to_string(::getpid()); }

bool LeftByEndedProcessHere(std::string_view tag) {
    const size_t dash = tag.rfind('-');
    if (dash == std::string_view::npos || dash == 0 || tag.substr(0, dash) != ThisHost()) return false;
    const pid_t pid = ProcessId(tag.substr(dash + 1));
    return pid != 0 && pid != ::getpid() && HasEnded(pid);
}

}  // namespace asidetag
