#include "api/OutputFiles.h"
#include "api/TemporaryName.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>

#include "asidetag/AsideTag.h"

namespace obsmill {

namespace {

struct StagedFile {
    std::string path, temp;
};

struct SessionState {
    std::mutex lock;
    bool active = false;
    std::vector<StagedFile> files;
    std::string error;
};

SessionState& Session() {
    static SessionState state;
    return state;
}

void NoteFailureLocked(SessionState& s, const std::string& what, const std::string& path, int errorNumber) {
    if (!s.error.empty()) return;
    s.error = what + " " + path + ": " + std::strerror(errorNumber);
}

StagedFile* FindStaged(SessionState& s, const std::string& path) {
    for (StagedFile& f : s.files)
        if (f.path == path) return &f;
    return nullptr;
}

// The writer's tag in a temporary file's name (".<output>.~<tag>-XXXXXX"),
// or an empty view when the name is not one of ours.
std::string_view TemporaryTag(std::string_view name) {
    const size_t tilde = name.rfind(".~");
    if (name.size() < 2 || name[0] != '.' || tilde == std::string_view::npos || tilde < 2) return {};
    const size_t dash = name.rfind('-');
    if (dash == std::string_view::npos || dash <= tilde + 2 || name.size() - dash - 1 != 6) return {};
    for (size_t i = dash + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return {};
    return name.substr(tilde + 2, dash - tilde - 2);
}

// A killed conversion leaves its temporary files (whole observation files)
// behind: before writing into a folder, those that this machine's ended
// processes left are removed. Only names of our own pattern, never another's
// file, and never one another machine sharing the folder may be writing.
void RemoveLeftTemporaries(const std::string& folder) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view tag = TemporaryTag(entry->d_name);
        if (tag.empty() || !asidetag::LeftByEndedProcessHere(tag)) continue;
        const std::string path = folder + entry->d_name;
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
    }
    closedir(dir);
}

// A new empty file beside `path` whose name no other run can take, with the
// permissions a file created by fopen would get. Its name carries the
// machine and the process id, so that a later run on this machine can tell
// it was left by a killed one.
bool CreateTemporary(const std::string& path, std::string& temp, int& errorNumber) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    RemoveLeftTemporaries(folder);
    const std::string suffix = ".~" + asidetag::ThisProcess() + "-XXXXXX";
    std::string pattern = folder + "." + NameForTemporary(folder, name, 1 + suffix.size()) + suffix;
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        errorNumber = errno;
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0 || close(fd) != 0) {
        errorNumber = errno;
        unlink(pattern.c_str());
        return false;
    }
    temp = pattern;
    return true;
}

void RemoveTemporaries(SessionState& s) {
    for (const StagedFile& f : s.files)
        if (!f.temp.empty()) unlink(f.temp.c_str());
    s.files.clear();
}

}  // namespace

COutputSession::COutputSession() {
    SessionState& s = Session();
    std::lock_guard<std::mutex> guard(s.lock);
    RemoveTemporaries(s);
    s.error.clear();
    s.active = true;
}

COutputSession::~COutputSession() {
    SessionState& s = Session();
    std::lock_guard<std::mutex> guard(s.lock);
    RemoveTemporaries(s);
    s.error.clear();
    s.active = false;
}

bool COutputSession::Commit() {
    SessionState& s = Session();
    std::lock_guard<std::mutex> guard(s.lock);
    m_committed.clear();
    for (const StagedFile& f : s.files) {
        if (!s.error.empty()) break;
        struct stat st {};
        if (stat(f.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            NoteFailureLocked(s, "cannot replace", f.path, EISDIR);
    }
    // No fsync before the renames: the outputs can always be made again from
    // the receiver's file, which a conversion never changes, and flushing
    // each one to the disk took most of a conversion's wall time. The rename
    // still keeps a half-written file from ever standing under the final name
    // while the program runs; only a system crash right after a conversion
    // can leave an output short, and converting again mends it.
    for (StagedFile& f : s.files) {
        if (!s.error.empty()) break;
        if (rename(f.temp.c_str(), f.path.c_str()) != 0) {
            NoteFailureLocked(s, "cannot replace", f.path, errno);
            break;
        }
        f.temp.clear();
        m_committed.push_back(f.path);
    }
    m_error = s.error;
    RemoveTemporaries(s);
    return m_error.empty();
}

std::FILE* OpenOutputForAppend(const std::string& path) {
    SessionState& s = Session();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.active) return std::fopen(path.c_str(), "ab");
    if (!s.error.empty()) return nullptr;
    StagedFile* staged = FindStaged(s, path);
    if (!staged) {
        StagedFile created{path, {}};
        int errorNumber = 0;
        if (!CreateTemporary(path, created.temp, errorNumber)) {
            NoteFailureLocked(s, "cannot write", path, errorNumber);
            return nullptr;
        }
        s.files.push_back(created);
        staged = &s.files.back();
    }
    std::FILE* f = std::fopen(staged->temp.c_str(), "ab");
    if (!f) NoteFailureLocked(s, "cannot write", path, errno);
    return f;
}

void RestartOutput(const std::string& path) {
    SessionState& s = Session();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.active) {
        std::remove(path.c_str());
        return;
    }
    const StagedFile* staged = FindStaged(s, path);
    if (staged && truncate(staged->temp.c_str(), 0) != 0) NoteFailureLocked(s, "cannot write", path, errno);
}

void NoteOutputFailure(const std::string& path, int errorNumber) {
    SessionState& s = Session();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.active) NoteFailureLocked(s, "cannot write", path, errorNumber);
}

}  // namespace obsmill
