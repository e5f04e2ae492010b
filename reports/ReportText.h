// Text helpers every report and export writer shares: markup escaping for
// texts that come from files (marker, station, datum and project names),
// the one file-name component a report builds from such a name, and the
// element by which an HTML page names its encoding.
#pragma once

#include <string>
#include <string_view>

// Every HTML page the program writes is UTF-8 and says so with this element,
// first in its head and within the page's first 1024 bytes, where browsers
// and the report view (WebKitGTK) look for it before they read the page.
// A page without it is read in a Western code page: its Chinese texts turn
// into mojibake ("基线报告" shows as "åŸºçº¿æ¥å‘Š"). The http-equiv form is
// honoured by HTML and XHTML readers alike.
inline constexpr std::string_view kUtf8CharsetMeta =
    "<meta http-equiv = 'Content-Type' content = 'text/html; charset=utf-8' />";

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
