// The program's one way to show a message, warning or yes/no question.
#pragma once

#include <string>

// kind selects the text colour (1, 2 or other). askOkCancel shows OK and
// Cancel; otherwise one confirming button. breakPaths breaks a long path in
// the text after its folder separators: folders gather on a line until it
// passes 30 characters, and the file name stands on a line of its own.
// Returns 1 only when asked and answered OK; 2 in every other case.
int ShowMessageBox(const std::string& text, int kind, bool askOkCancel, bool breakPaths);

