// Tells the user, once per project session, that a national grid file a
// conversion needs is missing and which step went without it; the
// conversion itself goes on with that step skipped.
#pragma once

#include <functional>
#include <string>

using GridFileWarningSink = std::function<void(const std::string&)>;

// Installs the sink the warnings go to (none: they are dropped) and re-arms
// the warnings, so each missing file is reported once again. Returns the
// sink installed before.
GridFileWarningSink SetGridFileWarningSink(GridFileWarningSink sink);

// A conversion could not open `path` and skipped `skippedStep`: the sink
// hears of it the first time this path is missing since it was installed.
void ReportMissingGridFile(const std::string& path, const std::string& skippedStep);
