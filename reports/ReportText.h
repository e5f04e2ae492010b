// Text helpers every report and export writer shares: markup escaping for
// texts that come from files (marker, station, datum and project names),
// and the one file-name component a report builds from such a name.
#pragma once

#include <string>
#include <string_view>

// The text with the five markup characters & < > " ' written as entities,
// so a name read from a file shows as written and cannot open an element
// or leave an attribute value. Other bytes (UTF-8 included) are kept.
std::string EscapeHtml(std::string_view text);

// A name from file contents as one path component that stays inside the
// folder it is joined to: '/', '\' and control characters become '_', and
// a component of only dots ("." or "..") gets a leading '_'. An empty name
// stays empty (the caller's suffix still names a file inside the folder).
std::string ToFileComponent(std::string_view name);

// A text as the value of one DXF group: a group is two lines, so a line
// break inside a name (CR or LF) becomes a blank and cannot start groups
// of its own.
std::string ToDxfValue(std::string_view text);

// A text as one CSV field (RFC 4180): a field holding a comma, a double
// quote, CR or LF is quoted, its quotes doubled, so a marker name cannot
// add columns or lines; any other text stays as it is.
std::string EscapeCsv(std::string_view text);
