/*
 * Guards one folder string and one log handle with a single mutex; each function locks it for its
 * whole body, so none of them may call another here.
 */
#include "document/ProjectLog.h"

#include <cstdio>
#include <mutex>

namespace {

// The import worker logs while the user-interface thread may too.
std::mutex g_mutex;
std::string g_projectFolder;
std::FILE* g_log = nullptr;

}  // namespace

std::string GetProjectFolder() {
    std::lock_guard lock(g_mutex);
    return g_projectFolder;
}

void SetProjectFolder(const std::string& folder) {
    std::lock_guard lock(g_mutex);
    g_projectFolder = folder;
}

void WriteProjectLog(const std::string& text, const std::string& logPath, bool rewrite) {
    std::lock_guard lock(g_mutex);
    // Path and rewrite matter on the opening write alone; later writes go to the handle already
    // open, whatever path they name.
    if (!g_log) g_log = std::fopen(logPath.c_str(), rewrite ? "w" : "a");
    if (!g_log) return;
    std::fputs(text.c_str(), g_log);
    std::fputc('\n', g_log);
    std::fflush(g_log);
}

void CloseProjectLog() {
    std::lock_guard lock(g_mutex);
    if (g_log) std::fclose(g_log);
    g_log = nullptr;
}

bool IsProjectLogOpen() {
    std::lock_guard lock(g_mutex);
    return g_log != nullptr;
}
