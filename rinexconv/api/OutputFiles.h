// Where the RINEX writers' lines really go. During a conversion every output
// file is written aside, to a temporary file of its own in the output folder,
// and renamed into place only when the whole conversion succeeded: a full
// disk, a file-size limit or a folder that cannot be written never leaves a
// file cut mid-record, an old output stays as it was until the new one is
// complete, and two conversions of one input into one folder never write into
// each other's files (each has its own temporary names; rename is atomic).
// A temporary name carries its machine and process id: before writing into
// a folder a conversion removes the temporary files that killed runs on this
// machine left there (asidetag/AsideTag.h).
// Outside a conversion the writers append to the named file directly.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace obsmill {

// One conversion's output files. Only one is active at a time (conversions
// run synchronously, one at a time per process); while it lives the writers
// go through it. Whatever was not committed is removed when it ends.
class COutputSession {
public:
    COutputSession();
    ~COutputSession();
    COutputSession(const COutputSession&) = delete;
    COutputSession& operator=(const COutputSession&) = delete;

    // Renames every written file into place. False, with Error() set, when a
    // write failed before or a file cannot take its place; then no temporary
    // file is left.
    bool Commit();
    // The first failure: the output file's name and the system's reason.
    const std::string& Error() const { return m_error; }
    // The output files put in place by Commit, in the order first written.
    const std::vector<std::string>& Committed() const { return m_committed; }

private:
    std::string m_error;
    std::vector<std::string> m_committed;
};

// Opens `path` for appending: its temporary file during a conversion, else
// the file itself. Null (and the failure noted) when it cannot be opened, or
// when an earlier write of this conversion failed.
std::FILE* OpenOutputForAppend(const std::string& path);
// Empties `path` before its header is written again. During a conversion only
// the temporary file is emptied; the old output stays until Commit.
void RestartOutput(const std::string& path);
// Notes that writing or closing `path` failed with the error number given.
void NoteOutputFailure(const std::string& path, int errorNumber);

}  // namespace obsmill
