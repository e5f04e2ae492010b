// A file written beside its target under a fresh name and renamed over the
// target only when it is complete: a reader, a crash or a full disk leaves
// the old file or the whole new one, never a part of the new one.
#pragma once

#include <filesystem>
#include <fstream>

namespace platform {

// A fresh name in the target's folder, unique in this process and among
// processes and machines, that a file is written under before it takes the
// target's name: "<target>.~<host>-<process id>-<counter>" (the host made
// a safe name part, asidetag/AsideTag.h), passing over the names something
// already holds (what a killed run with this process id left). A target
// name too long for that in its folder is shortened in the aside name,
// which always fits where the target's name fits. Asking for one first
// removes the aside files that this machine's ended processes left in that
// folder (a killed save leaves a whole copy of the project behind).
std::filesystem::path AsideName(const std::filesystem::path& target);

// Removes from the folder the regular files named as aside files of a
// process of this machine that no longer runs. Files of other names, those
// of running processes (this one included), those of other machines (a
// shared folder) and those whose name says no machine (written by an
// earlier version: nothing tells whose they are) stay.
void RemoveLeftAsideFiles(const std::filesystem::path& folder);

// Renames a finished aside file over its target. On failure the aside file
// is removed and the target stays as it was.
bool RenameIntoPlace(const std::filesystem::path& aside, const std::filesystem::path& target);

class AsideFile {
public:
    AsideFile() = default;
    explicit AsideFile(const std::filesystem::path& target) { Open(target); }
    // Without a successful Commit the aside file is removed; the target is
    // never touched.
    ~AsideFile();
    AsideFile(const AsideFile&) = delete;
    AsideFile& operator=(const AsideFile&) = delete;

    // Creates the aside file (binary); false when it cannot be created.
    bool Open(const std::filesystem::path& target);
    bool IsOpen() const { return m_stream.is_open(); }
    std::ofstream& Stream() { return m_stream; }

    // Flushes and closes the aside file and renames it over the target;
    // false, with the target unchanged, when any write, the close or the
    // rename failed. Only the first call does anything.
    bool Commit();
    // Drops what was written; the target stays as it was.
    void Abandon();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_aside;
    std::ofstream m_stream;
};

}  // namespace platform
