// The process-wide state of the open project: its folder and its log file.
// Only one project is open at a time, and the output pane writes every line
// into its log, so both live with the process rather than the document.
#pragma once

#include <string>

// The folder of the open project (with its trailing separator), empty when none.
std::string GetProjectFolder();
void SetProjectFolder(const std::string& folder);

// Writes the text and a line feed into the project log. The log opens on
// the first write at the given path, appending, or truncated when rewrite
// is set; when it cannot be opened nothing is written and the next write
// tries again. It stays open until CloseProjectLog.
void WriteProjectLog(const std::string& text, const std::string& logPath, bool rewrite);
void CloseProjectLog();
bool IsProjectLogOpen();
