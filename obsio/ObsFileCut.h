// Cutting a raw receiver or RINEX observation file into a chosen number of
// pieces of equal epoch count, named after the file with "_1", "_2", ...
// before its extension, beside it. The cut dialog drives a CObsFileCut;
// the work runs on a worker thread of its own.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "obsio/FileGNSS.h"

// The file type the cut offers for a chosen file: ".vrx" (any case) is a
// raw receiver file (1); an extension holding "O" is RINEX (2); else 1.
int CutFileTypeForPath(const std::filesystem::path& path);

struct CutResult {
    bool ok = false;
    int epochs = 0;
    int pieces = 0;        // piece files written
    std::string message;   // the status text to show
};

// Cuts the file at once; the progress (may be null) hears every epoch.
// A type without a reader, a file the reader cannot open or one without
// epochs cuts nothing and says so.
CutResult CutObservationFile(const std::filesystem::path& input, int fileType, int pieces,
                             FileCutProgress* progress);

class CObsFileCut {
public:
    using Done = std::function<void(const CutResult&)>;
    ~CObsFileCut();

    // Starts the worker; false (nothing started) while one runs, for fewer
    // than 2 pieces or more than 100, or an empty path. done runs on the
    // worker when the cut ends.
    bool Start(const std::filesystem::path& input, int fileType, int pieces, FileCutProgress* progress, Done done);
    bool IsRunning() const { return m_running; }
    // Waits for the worker.
    void Join();

private:
    std::thread m_worker;
    std::atomic<bool> m_running{false};
};
