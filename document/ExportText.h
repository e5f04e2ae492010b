// Names from observation files (markers, stations) reach exchange files
// that other programs read; each format gets them in its own safe form.
#pragma once

#include <string>
#include <string_view>

class CStation;
class ProjectGeodesy;

namespace exporttext {

// The station's block of the results texts (CStation::WriteCoordinateText:
// mode 0 detailed, 1 brief) as cleaned UTF-8.
std::string StationCoordinateText(const CStation& station, int mode, const ProjectGeodesy* project);

// Valid UTF-8 without the control characters XML forbids (every byte that
// is not valid UTF-8 becomes '?').
std::string CleanUtf8(std::string_view text);
// Text content and attribute values: & < > " ' as entities.
std::string XmlEscape(std::string_view text);
// A CDATA section holding the text; a "]]>" inside is split over two sections.
std::string Cdata(std::string_view text);
// One CSV field: quoted (quotes doubled) when it holds a comma, quote or
// line end; a leading = + - @ that a spreadsheet would run as a formula is
// neutralised by a leading apostrophe.
std::string CsvField(std::string_view text);
// A DXF group value is one line: CR, LF and other control characters go.
std::string DxfText(std::string_view text);
// A name as one path component: separators, control characters and the
// names "." and ".." are replaced, so the file stays in its folder.
std::string PathComponent(std::string_view text);

}  // namespace exporttext
