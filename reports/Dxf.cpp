/*
 * Turns each drawing operation into a list of group codes with their values already formatted as
 * text, which Put writes out pair by pair. Nothing is remembered between calls, so a polyline
 * takes three kinds of call from the caller: its opening, one vertex call per point and the
 * sequence end. BeginEntities leaves its section open, and EndFile closes it.
 */
#include "reports/Dxf.h"

#include <initializer_list>
#include <utility>

#include "reports/ReportText.h"

namespace {

using Pairs = std::initializer_list<std::pair<int, std::string>>;

// The value is passed as an argument and not as the format, so a percent sign in a text or layer
// name is written as it is.
void Put(platform::CrLfWriter& file, Pairs pairs) {
    for (const auto& [code, value] : pairs) file.Printf("%d\n%s\n", code, ToDxfValue(value).c_str());
}

// Gives 1.23456 as "1.235", while F below gives "1.234560".
std::string F3(double v) { return platform::Format("%.3f", v); }
std::string F(double v) { return platform::Format("%f", v); }
std::string D(int v) { return platform::Format("%d", v); }

}  // namespace

void CDXF::WriteHeader(platform::CrLfWriter& file) {
    Put(file, {{0, "SECTION"}, {2, "HEADER"},
               {9, "$LIMMIN"}, {10, "0"}, {20, "0"},
               {9, "$LIMMAX"}, {10, "5000"}, {20, "420"},
               {9, "$VIEWCTR"}, {10, "430"}, {20, "210"},
               {9, "$VIEWSIZE"}, {40, "5000"},
               {9, "$TEXTSTYLE"}, {7, "HZ"},
               {0, "ENDSEC"}});
}

void CDXF::WriteLineTypeTable(platform::CrLfWriter& file) {
    // Opens and closes the whole TABLES section for a single line type. Its name must stay the one
    // that WriteLine and WritePoint give under code 6.
    Put(file, {{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LTYPE"}, {70, "1"},
               {0, "LTYPE"}, {2, "CONTINUOUS"}, {70, "64"}, {3, "Solid line"}, {72, "65"}, {73, "0"}, {40, "0.0"},
               {0, "ENDTAB"}, {0, "ENDSEC"}});
}

void CDXF::BeginEntities(platform::CrLfWriter& file) { Put(file, {{0, "SECTION"}, {2, "ENTITIES"}}); }

void CDXF::WriteLine(platform::CrLfWriter& file, const std::string& layer, int colour, double x1, double y1,
                     double z1, double x2, double y2, double z2) {
    Put(file, {{0, "LINE"}, {8, layer}, {62, D(colour)}, {6, "CONTINUOUS"},
               {10, F3(x1)}, {20, F3(y1)}, {30, F3(z1)}, {11, F3(x2)}, {21, F3(y2)}, {31, F3(z2)}});
}

void CDXF::WritePoint(platform::CrLfWriter& file, const std::string& layer, int colour, double x, double y,
                      double z) {
    Put(file, {{0, "POINT"}, {8, layer}, {62, D(colour)}, {6, "CONTINUOUS"},
               {10, F3(x)}, {20, F3(y)}, {30, F3(z)}});
}

void CDXF::WriteCircle(platform::CrLfWriter& file, const std::string& layer, double x, double y, double radius,
                       int colour) {
    // No line type is written, so the circle takes that of its layer.
    Put(file, {{0, "CIRCLE"}, {8, layer}, {62, D(colour)}, {10, F(x)}, {20, F(y)}, {30, "0"}, {40, F(radius)}});
}

void CDXF::WriteClosedPolyline(platform::CrLfWriter& file, const std::string& layer, double elevation, int colour) {
    // Code 66 announces that vertices follow, and 70 with 1 closes the outline, so the first point
    // need not be repeated at the end. Codes 10 and 20 are placeholders; only the elevation under
    // 30 counts.
    Put(file, {{0, "POLYLINE"}, {8, layer}, {66, "1"}, {62, D(colour)}, {70, "1"},
               {10, "0"}, {20, "0"}, {30, F3(elevation)}, {40, "0"}, {41, "0"}});
}

void CDXF::WritePolyline(platform::CrLfWriter& file, const std::string& layer, double elevation, double startWidth,
                         double endWidth, int colour) {
    // With 70 at 0 the line stays open. The two widths hold for the whole polyline, as WriteVertex
    // writes none of its own.
    Put(file, {{0, "POLYLINE"}, {8, layer}, {66, "1"}, {62, D(colour)}, {70, "0"},
               {10, "0"}, {20, "0"}, {30, F3(elevation)},
               {40, platform::Format("%.2f", startWidth)}, {41, platform::Format("%.2f", endWidth)}});
}

void CDXF::WriteVertex(platform::CrLfWriter& file, const std::string& layer, double x, double y, double z) {
    Put(file, {{0, "VERTEX"}, {8, layer}, {10, F3(x)}, {20, F3(y)}, {30, F3(z)}});
}

void CDXF::WriteSeqEnd(platform::CrLfWriter& file) { Put(file, {{0, "SEQEND"}}); }

void CDXF::WriteText(platform::CrLfWriter& file, const std::string& layer, double x, double y, double widthFactor,
                     double height, double rotation, const std::string& text, int styleNumber, int colour) {
    // The rotation under code 50 is in degrees, as DXF has it.
    Put(file, {{0, "TEXT"}, {8, layer}, {62, D(colour)}, {10, F3(x)}, {20, F3(y)}, {40, F3(height)}, {1, text},
               {41, F(widthFactor)}, {71, "0"}, {50, F(rotation)}, {7, D(styleNumber)}});
}

void CDXF::EndFile(platform::CrLfWriter& file) { Put(file, {{0, "ENDSEC"}, {0, "EOF"}}); }
