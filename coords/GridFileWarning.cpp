#include "coords/GridFileWarning.h"

#include <filesystem>
#include <mutex>
#include <set>

#include "platform/Text.h"

namespace {

constexpr const char* kMissingText = "未找到网格文件 %s（查找位置：%s），已跳过%s";

std::mutex g_mutex;
GridFileWarningSink g_sink;
std::set<std::string> g_reported;

}  // namespace

GridFileWarningSink SetGridFileWarningSink(GridFileWarningSink sink) {
    std::lock_guard lock(g_mutex);
    g_reported.clear();
    std::swap(g_sink, sink);
    return sink;
}

void ReportMissingGridFile(const std::string& path, const std::string& skippedStep) {
    GridFileWarningSink sink;
    {
        std::lock_guard lock(g_mutex);
        if (!g_sink || !g_reported.insert(path).second) return;
        sink = g_sink;
    }
    const std::filesystem::path file(path);
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    // Called outside the lock: the sink may write to the log and the screen.
    sink(platform::Format(kMissingText, file.filename().string().c_str(), folder.string().c_str(),
                          skippedStep.c_str()));
}
