// Text logs of the transformation solvers: printf-style lines gathered in
// memory and written the way a Windows text-mode stream writes them, every
// line feed as CR LF, so the logs keep their established layout.
#pragma once

#include <string>

// Appends the formatted text to out.
void AppendFormat(std::string& out, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Replaces the file with text, each '\n' written as "\r\n". False when the
// file cannot be written.
bool WriteTextModeFile(const std::string& path, const std::string& text);
