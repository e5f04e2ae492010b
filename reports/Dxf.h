// CDXF: a stateless writer of AutoCAD Release 12 DXF drawings: a header
// with fixed limits and view, the line-type table with the solid line type,
// and LINE, POINT, CIRCLE, POLYLINE (with VERTEX and SEQEND) and TEXT
// entities. Each operation writes a fixed sequence of group-code and value
// lines to a file the caller opened; the CrLfWriter ends every line with
// CR LF as the Windows text-mode file did. The order of a drawing (header,
// tables, entities, end) is the caller's to keep.
#pragma once

#include <string>

#include "platform/Text.h"

class CDXF {
public:
    virtual ~CDXF() = default;

    static void WriteHeader(platform::CrLfWriter& file);
    static void WriteLineTypeTable(platform::CrLfWriter& file);
    static void BeginEntities(platform::CrLfWriter& file);
    static void WriteLine(platform::CrLfWriter& file, const std::string& layer, int colour, double x1, double y1,
                          double z1, double x2, double y2, double z2);
    static void WritePoint(platform::CrLfWriter& file, const std::string& layer, int colour, double x, double y,
                           double z);
    // A circle always lies at height 0.
    static void WriteCircle(platform::CrLfWriter& file, const std::string& layer, double x, double y, double radius,
                            int colour);
    static void WriteClosedPolyline(platform::CrLfWriter& file, const std::string& layer, double elevation,
                                    int colour);
    static void WritePolyline(platform::CrLfWriter& file, const std::string& layer, double elevation,
                              double startWidth, double endWidth, int colour);
    static void WriteVertex(platform::CrLfWriter& file, const std::string& layer, double x, double y, double z);
    static void WriteSeqEnd(platform::CrLfWriter& file);
    // The text style is written as a number, not as a style name.
    static void WriteText(platform::CrLfWriter& file, const std::string& layer, double x, double y,
                          double widthFactor, double height, double rotation, const std::string& text,
                          int styleNumber, int colour);
    static void EndFile(platform::CrLfWriter& file);
};
