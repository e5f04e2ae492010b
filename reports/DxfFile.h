// Writer of ASCII DXF drawings (group code and value line pairs): one
// output file at a time, sections and tables in their order, table entries
// (line types, layers, text styles), dimension styles kept in memory, and
// entities drawn on a current layer with a current colour, line type and
// text style. The trajectory DXF exports and the project's DXF export
// drive it. No operation throws: each answers true or false, and a failed
// precondition writes nothing and changes nothing.
//
// Reals are written "%f" with a decimal point whatever the locale; lines
// end with CR LF, as the Windows text-mode file always did.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A dimension style, chosen by name as the current one.
struct tag_DXFDIMSTYLE {
    std::string name;
    int32_t reserved1 = 0;
    int32_t dimLineColor = 0;       // dimension line and arrowheads
    double reserved2 = 0.0;
    int32_t extLineColor = 0;       // extension lines
    double extBeyond = 0.0;         // extension past the dimension line
    double extOffset = 0.0;         // gap between the measured point and its extension line
    std::string arrowBlock1;        // arrowhead shape names of the two ends
    std::string arrowBlock2;
    double arrowSize = 0.0;
    std::string textStyle;
    int32_t reserved3 = 0;
    int32_t textColor = 0;
    double textHeight = 0.0;
    int32_t textPlacement = 0;      // 0 in a gap of the line, 1 beside it, other: no line and no text
    double textGap = 0.0;
};

struct tag_DXFLTYPE {
    static constexpr int kMaxElements = 30;
    std::string name;
    int32_t flags = 0;              // group 70
    std::string description;        // group 3
    int32_t elementCount = 0;       // at most kMaxElements
    double totalLength = 0.0;
    double elements[kMaxElements] = {};
};

struct tag_DXFSTYLE {
    std::string name;
    std::string fontFile;           // group 3
    int32_t flags = 0;              // 70
    int32_t generationFlags = 0;    // 71
    double fixedHeight = 0.0;       // 40
    double widthFactor = 0.0;       // 41
    double lastHeight = 0.0;        // 42
    double obliqueAngle = 0.0;      // 50, degrees
};

struct tag_DXFTEXT {
    std::string text;
    double x = 0.0, y = 0.0;            // insertion point
    double alignX = 0.0, alignY = 0.0;  // alignment point
    double height = 0.0;
    int32_t justification = 0;          // low byte horizontal, second byte vertical
    double rotation = 0.0;              // degrees
    double widthFactor = 0.0;
    std::string styleName;
};

struct tag_DXFLABEL {
    std::string text;
    double x = 0.0, y = 0.0;
    double height = 0.0;
    double rotation = 0.0;              // degrees
    double widthFactor = 0.0;
    std::string styleName;
};

struct DxfPoint3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

struct tag_DXFFACE {
    DxfPoint3 points[4];
};

// A polyline vertex; the writer uses x and y.
struct tag_DXFVERTEX {
    double x = 0.0, y = 0.0;
    double reserved[6] = {};
};

class CDxfFile {
public:
    // Section values (bits of the sections-written mask).
    static constexpr int kHeader = 1;
    static constexpr int kTables = 4;
    static constexpr int kBlocks = 8;
    static constexpr int kEntities = 16;
    // Table values.
    static constexpr int kDimStyleTable = 4;
    static constexpr int kLayerTable = 8;
    static constexpr int kLineTypeTable = 16;
    static constexpr int kStyleTable = 32;
    static constexpr int kByLayer = 256;

    CDxfFile() = default;
    // With a file open and no section open the file gets its end; with a
    // section open it is only closed.
    ~CDxfFile();
    CDxfFile(const CDxfFile&) = delete;
    CDxfFile& operator=(const CDxfFile&) = delete;

    // Opens the file and resets the current names, the colour (by layer)
    // and the section and table state; the dimension styles stay.
    bool Create(const std::string& path);
    // Writes the end of file and closes it; false with a section open (the
    // file stays open) or when any write of the file failed (disk full),
    // so an incomplete drawing is never reported as written.
    bool Close();
    bool IsOpen() const { return m_file != nullptr; }

    bool BeginSection(int section);
    bool EndSection();
    bool BeginTable(int table);
    bool EndTable();

    bool WriteLineType(const tag_DXFLTYPE* lineType);
    bool WriteLayer(const std::string& name, int colour, const std::string& lineType);
    bool WriteTextStyle(const tag_DXFSTYLE* style);
    bool AddDimStyle(const tag_DXFDIMSTYLE& style);

    bool BeginBlock(const std::string& name, const std::string& layer, double x, double y, uint8_t flags);
    bool EndBlock();

    bool SetCurrentLayer(const std::string& layer, const std::string& lineType);
    bool SetCurrentLineType(const std::string& lineType);
    bool SetCurrentTextStyle(const std::string& style);
    bool SetCurrentDimStyle(const std::string& style);
    bool SetCurrentColor(int colour);
    int GetCurrentColor() const { return m_colour; }

    bool WriteLine(double x1, double y1, double x2, double y2);
    bool WriteLine(double x1, double y1, double z1, double x2, double y2, double z2);
    bool WritePoint(double x, double y, double thickness);
    bool WritePoint(double x, double y, double z, double thickness);
    bool WriteCircle(double x, double y, double radius);
    bool WriteCircle(double x, double y, double z, double radius);
    bool WriteArc(double x, double y, double radius, double startAngle, double endAngle, double thickness);
    bool WriteEllipse(double x, double y, double majorX, double majorY, double ratio, double startParam,
                      double endParam);
    bool WriteInsert(const std::string& block, double x, double y, double xScale, double yScale, double rotation);
    bool WriteSolid(const DxfPoint3& p1, const DxfPoint3& p2, const DxfPoint3& p3, const DxfPoint3& p4);
    // kind 3 repeats the third point, kind 4 takes all four.
    bool WriteSolidFace(int kind, const tag_DXFFACE& face);
    bool WritePolyline(std::span<const tag_DXFVERTEX> vertices, uint16_t flags);
    bool WriteText(const tag_DXFTEXT& text);
    bool WriteStyledText(const tag_DXFLABEL& label);
    // An arrowhead of a named shape ("ClosedFilled", "Oblique") with its tip
    // at (x, y), pointing along angle (radians). An unknown name writes
    // nothing and answers true.
    bool WriteArrowHead(double x, double y, double angle, double size, const std::string& shape, int end);
    // Dimension of P1-P2 along a line through (lineX, lineY) at angleDeg,
    // in the current dimension style; false when that style is unknown.
    bool WriteAlignedDimension(double x1, double y1, double x2, double y2, double lineX, double lineY,
                               double angleDeg, const std::string& text);

private:
    bool EntitiesAllowed() const;
    bool Group(int code, std::string_view value);
    bool Group(int code, int value);
    bool Group(int code, double value);
    bool EntityPrefix(const char* name);
    const tag_DXFDIMSTYLE* FindDimStyle(const std::string& name) const;

    std::vector<tag_DXFDIMSTYLE> m_dimStyles;
    FILE* m_file = nullptr;
    std::string m_targetPath;
    std::string m_asidePath;
    std::string m_layer;
    std::string m_lineType;
    std::string m_textStyle;
    std::string m_dimStyle;
    int m_colour = kByLayer;
    int m_sectionsWritten = 0;
    int m_section = 0;
    int m_tablesWritten = 0;
    int m_table = 0;
};
