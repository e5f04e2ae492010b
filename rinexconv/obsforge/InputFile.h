// Whether obsforge can read its input file, and why not: only a regular
// file is converted. A folder, a pipe or a device is refused before it is
// opened (a FIFO's open would wait for a writer for ever), with the reason,
// as the program names such files.
#pragma once

#include <string>

enum class InputState { Readable, Missing, Unreadable };

// The input's state; for an unreadable one, why: what it is instead of a
// regular file, or the system's reason it does not open.
InputState CheckInputFile(const std::string& path, std::string& why);
