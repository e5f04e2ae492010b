// A line run that got too few epochs names the observation files that can
// no longer be read (moved away, replaced, rewritten) with the reason, so
// that the user is not left with the epoch count alone.
#pragma once

#include <string>
#include <vector>

class CMyLine;

// One text per end of the line whose file reads no epoch now; none when
// both read.
std::vector<std::string> UnreadableLineFiles(const CMyLine& line);
