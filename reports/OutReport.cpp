/*
 * Writes the opening chapter of a frame report: heading, register entry, sub-heading and a two-row
 * table with the project name and the local time of the call.
 */
#include "reports/OutReport.h"

#include <ctime>

#include "platform/Text.h"
#include "reports/ReportText.h"

namespace {

// "%Y-%m-%d  %H:%M:%S" of the local time now (two blanks between date and time).
std::string LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // The text takes 20 characters, well inside the buffer; strftime returns that count without
    // the terminator, which the string constructor needs.
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d  %H:%M:%S", &local);
    return std::string(text, n);
}

}  // namespace

void COutReport::WriteProjectProperties(CHtmlFrameDoc* writer, int section, const std::string& projectName) {
    const char* title = "项目属性";
    writer->WriteHeading(1, platform::Format("%d %s", section, title));
    AddSection({section, 1});
    writer->WriteHeading(0, platform::Format("%d.%d %s", section, 1, title));
    writer->BeginTable(1);
    writer->WriteCell(1, 1, 1, 1, "项目名称", 1, 1, 1);
    // The project name is free text and cells carry markup, so it is escaped first.
    writer->WriteCell(1, 1, 2, 1, EscapeHtml(projectName), 0, 1, 1);
    writer->WriteCell(2, 1, 1, 1, "创建日期", 1, 1, 1);
    writer->WriteCell(2, 1, 2, 1, LocalTimeNow(), 0, 1, 1);
    writer->EndTable();
}
