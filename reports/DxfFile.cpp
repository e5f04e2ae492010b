/*
 * Writes a DXF drawing as pairs of group code and value while keeping track of how far the drawing
 * has got. Create opens a temporary file; sections, tables and blocks are then opened and closed
 * in pairs. m_section and m_table hold what is open now, m_sectionsWritten and m_tablesWritten
 * what is finished and may not come again. Entities take the current layer, colour and line type
 * from EntityPrefix, and all output passes through Group. Close adds the end mark and renames the
 * file to its target.
 */
#include "reports/DxfFile.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/AsideFile.h"
#include "platform/Text.h"
#include "reports/ReportText.h"

namespace {

// The drawings have always converted degrees with this ten-decimal value.
constexpr double kPi = 3.1415926535;

// One arrowhead for one end of a dimension line, found by name and end number (1 or 2). For a LINE
// the last two points are only padding.
struct ArrowShape {
    const char* name;
    int end;
    bool solid;  // a SOLID of four points, else a LINE of the first two
    double points[4][2];
};

// Points in units of the arrow size, tip at the origin, pointing along +x.
// The half-width is 0.1667, as the drawings have always had it.
constexpr ArrowShape kArrowShapes[] = {
    {"ClosedFilled", 1, true, {{0, 0}, {-1, -0.1667}, {-1, 0.1667}, {-1, 0.1667}}},
    {"ClosedFilled", 2, true, {{0, 0}, {-1, -0.1667}, {-1, 0.1667}, {-1, 0.1667}}},
    {"Oblique", 1, false, {{-0.5, -0.5}, {0.5, 0.5}, {0, 0}, {0, 0}}},
    {"Oblique", 2, false, {{-0.5, -0.5}, {0.5, 0.5}, {0, 0}, {0, 0}}},
};

// A code that is not exactly one section gives nullptr, which BeginSection takes as a refusal
// before anything is written.
const char* SectionName(int section) {
    switch (section) {
        case CDxfFile::kHeader: return "HEADER";
        case CDxfFile::kTables: return "TABLES";
        case CDxfFile::kBlocks: return "BLOCKS";
        case CDxfFile::kEntities: return "ENTITIES";
        default: return nullptr;
    }
}

const char* TableName(int table) {
    switch (table) {
        case CDxfFile::kLayerTable: return "LAYER";
        case CDxfFile::kLineTypeTable: return "LTYPE";
        case CDxfFile::kStyleTable: return "STYLE";
        case CDxfFile::kDimStyleTable: return "DIMSTYLE";
        default: return nullptr;
    }
}

// Zero counts as positive, so the result is never 0.
double Sign(double v) { return v < 0.0 ? -1.0 : 1.0; }

}  // namespace

CDxfFile::~CDxfFile() {
    if (m_file == nullptr) return;
    // A drawing left between sections is unfinished and never replaces the
    // file of the same name.
    if (m_section == 0) {
        // With no section open the drawing can be completed, so a caller that forgot Close still
        // gets its file, though not the result of closing it.
        Close();
        return;
    }
    std::fclose(m_file);
    std::error_code ignored;
    std::filesystem::remove(m_asidePath, ignored);
}

// Refuses while a drawing is open, so one object writes one file at a time; after Close it can
// start another.
bool CDxfFile::Create(const std::string& path) {
    if (m_file != nullptr) return false;
    // Written aside and renamed over the target when closed.
    m_targetPath = path;
    m_asidePath = platform::AsideName(path).string();
    // Binary mode, because Group writes CR LF itself. Text mode on Windows would turn the LF into
    // a second CR LF pair.
    m_file = std::fopen(m_asidePath.c_str(), "wb");
    if (m_file == nullptr) return false;
    // Entities start on layer "0" with no colour or line type of their own. Layer, colour and
    // styles chosen before Create are lost here.
    m_layer = "0";
    m_lineType.clear();
    m_textStyle.clear();
    m_dimStyle = "ClosedFilled";
    m_colour = kByLayer;
    m_sectionsWritten = m_section = m_tablesWritten = m_table = 0;
    return true;
}

// Refuses while a section is open and leaves the file open, so the caller can end the section and
// try again. The target is touched only by the final rename, after the whole drawing has been
// written without error.
bool CDxfFile::Close() {
    if (m_file == nullptr || m_section != 0) return false;
    // The result can be ignored, since a failed write leaves the stream's error flag set. The test
    // below therefore also catches an earlier failure that a caller did not notice.
    Group(0, "EOF");
    const bool writeFailed = std::ferror(m_file) != 0;
    // Closing flushes the buffer, so a full disk may show up only now. The error flag has to be
    // read before this, as the stream is gone afterwards.
    const bool closeFailed = std::fclose(m_file) != 0;
    m_file = nullptr;
    if (writeFailed || closeFailed) {
        std::error_code ignored;
        std::filesystem::remove(m_asidePath, ignored);
        return false;
    }
    return platform::RenameIntoPlace(m_asidePath, m_targetPath);
}

// Builds both lines first and writes them in one go; a short write returns false. The other two
// overloads format their number and end up here.
bool CDxfFile::Group(int code, std::string_view value) {
    if (m_file == nullptr) return false;
    const std::string text = platform::Format("%d\r\n", code) + ToDxfValue(value) + "\r\n";
    return std::fwrite(text.data(), 1, text.size(), m_file) == text.size();
}

bool CDxfFile::Group(int code, int value) { return Group(code, platform::Format("%d", value)); }

// Six decimals, so 2.5 becomes "2.500000". Flags and counts must reach the int overload instead to
// be written without a decimal point.
bool CDxfFile::Group(int code, double value) { return Group(code, platform::Format("%f", value)); }

// Tests the bit and not equality, so it holds in the ENTITIES section and also inside a block,
// where BeginBlock has added the bit to kBlocks.
bool CDxfFile::EntitiesAllowed() const { return m_file != nullptr && (m_section & kEntities) != 0; }

// Starts an entity with its type and the current settings. Writing goes on after a failed group
// and the result is the combination of all of them, as in the other writers.
bool CDxfFile::EntityPrefix(const char* name) {
    bool ok = Group(0, name);
    ok &= Group(8, m_layer);
    // A colour outside 1 to 255, such as kByLayer, is left out, and the entity then takes the
    // colour of its layer. An empty line type works the same way.
    if (m_colour >= 1 && m_colour <= 255) ok &= Group(62, m_colour);
    if (!m_lineType.empty()) ok &= Group(6, m_lineType);
    return ok;
}

bool CDxfFile::BeginSection(int section) {
    if (m_file == nullptr || m_section != 0 || SectionName(section) == nullptr) return false;
    // The section codes are used as bits of a mask, so each needs a bit of its own. A section can
    // be written once per drawing; the order of the sections is left to the caller.
    if ((m_sectionsWritten & section) != 0) return false;
    m_section = section;
    bool ok = Group(0, "SECTION");
    ok &= Group(2, SectionName(section));
    return ok;
}

bool CDxfFile::EndSection() {
    if (m_file == nullptr || m_section == 0) return false;
    // If the end mark cannot be written the section counts as still open. Close then refuses, and
    // the destructor drops the drawing.
    if (!Group(0, "ENDSEC")) return false;
    m_sectionsWritten |= m_section;
    m_section = 0;
    return true;
}

bool CDxfFile::BeginTable(int table) {
    // Tables exist only inside the TABLES section, one at a time, and each kind once per drawing.
    if (m_file == nullptr || m_section != kTables || m_table != 0 || TableName(table) == nullptr) return false;
    if ((m_tablesWritten & table) != 0) return false;
    m_table = table;
    bool ok = Group(0, "TABLE");
    ok &= Group(2, TableName(table));
    return ok;
}

bool CDxfFile::EndTable() {
    if (m_file == nullptr || m_table == 0) return false;
    if (!Group(0, "ENDTAB")) return false;
    m_tablesWritten |= m_table;
    m_table = 0;
    return true;
}

bool CDxfFile::WriteLineType(const tag_DXFLTYPE* lineType) {
    if (m_file == nullptr || m_section != kTables || m_table != kLineTypeTable || lineType == nullptr) return false;
    // The pattern holds at most 30 elements; a larger count would read
    // past it.
    if (lineType->elementCount < 0 || lineType->elementCount > tag_DXFLTYPE::kMaxElements) return false;
    bool ok = Group(0, "LTYPE");
    ok &= Group(2, lineType->name);
    ok &= Group(70, lineType->flags);
    ok &= Group(3, lineType->description);
    ok &= Group(72, 65);
    // This count must equal the number of code 49 groups that follow. The total length is written
    // as given and is not summed from the elements.
    ok &= Group(73, lineType->elementCount);
    ok &= Group(40, lineType->totalLength);
    for (int i = 0; i < lineType->elementCount; ++i) ok &= Group(49, lineType->elements[i]);
    return ok;
}

bool CDxfFile::WriteLayer(const std::string& name, int colour, const std::string& lineType) {
    if (m_file == nullptr || m_section != kTables || m_table != kLayerTable) return false;
    bool ok = Group(0, "LAYER");
    ok &= Group(2, name);
    ok &= Group(70, 0);
    ok &= Group(62, colour);
    // The line type is given by name and should be one defined in the line-type table; this is not
    // checked here.
    ok &= Group(6, lineType);
    return ok;
}

bool CDxfFile::WriteTextStyle(const tag_DXFSTYLE* style) {
    if (m_file == nullptr || m_section != kTables || m_table != kStyleTable || style == nullptr) return false;
    bool ok = Group(0, "STYLE");
    ok &= Group(2, style->name);
    ok &= Group(3, style->fontFile);
    ok &= Group(70, style->flags);
    ok &= Group(71, style->generationFlags);
    ok &= Group(40, style->fixedHeight);
    ok &= Group(41, style->widthFactor);
    ok &= Group(42, style->lastHeight);
    ok &= Group(50, style->obliqueAngle);
    return ok;
}

// Keeps the style in memory and writes no groups for it. SetCurrentDimStyle and
// WriteAlignedDimension look it up there by name.
bool CDxfFile::AddDimStyle(const tag_DXFDIMSTYLE& style) {
    if (m_file == nullptr || m_section != kTables || m_table != kDimStyleTable) return false;
    m_dimStyles.push_back(style);
    return true;
}

bool CDxfFile::BeginBlock(const std::string& name, const std::string& layer, double x, double y, uint8_t flags) {
    if (m_file == nullptr || (m_section & kBlocks) == 0 || (m_section & kEntities) != 0) return false;
    // Adding the entities bit lets the entity writers work inside the block. It also stops a
    // second block from being opened within this one.
    m_section |= kEntities;
    bool ok = Group(0, "BLOCK");
    ok &= Group(8, layer);
    ok &= Group(2, name);
    ok &= Group(70, int(flags));
    ok &= Group(10, x);
    ok &= Group(20, y);
    ok &= Group(3, name);
    return ok;
}

bool CDxfFile::EndBlock() {
    if (m_file == nullptr || m_section != (kBlocks | kEntities)) return false;
    // Back to the plain BLOCKS state, in which entities are refused and the next block or the end
    // of the section may follow.
    m_section = kBlocks;
    return Group(0, "ENDBLK");
}

// Sets the layer and the line type together: an empty line type removes the previous one, so that
// entities follow their layer. An empty layer name is refused and changes nothing.
bool CDxfFile::SetCurrentLayer(const std::string& layer, const std::string& lineType) {
    if (m_file == nullptr || layer.empty()) return false;
    m_layer = layer;
    m_lineType = lineType;
    return true;
}

bool CDxfFile::SetCurrentLineType(const std::string& lineType) {
    if (m_file == nullptr) return false;
    m_lineType = lineType;
    return true;
}

// Used by WriteText for texts that name no style. Whether the style was written to the STYLE table
// is not checked.
bool CDxfFile::SetCurrentTextStyle(const std::string& style) {
    if (m_file == nullptr) return false;
    m_textStyle = style;
    return true;
}

// Only a style already passed to AddDimStyle can be chosen; otherwise the current one stays.
bool CDxfFile::SetCurrentDimStyle(const std::string& style) {
    if (m_file == nullptr || style.empty() || FindDimStyle(style) == nullptr) return false;
    m_dimStyle = style;
    return true;
}

// Works without an open file, but Create sets the colour back to by-layer.
bool CDxfFile::SetCurrentColor(int colour) {
    m_colour = colour;
    return true;
}

// If two styles share a name, the one added first is found.
const tag_DXFDIMSTYLE* CDxfFile::FindDimStyle(const std::string& name) const {
    for (const tag_DXFDIMSTYLE& s : m_dimStyles)
        if (s.name == name) return &s;
    return nullptr;
}

// Without codes 30 and 31 the line lies at height 0, the DXF default.
bool CDxfFile::WriteLine(double x1, double y1, double x2, double y2) {
    if (!EntitiesAllowed()) return false;
    bool ok = EntityPrefix("LINE");
    ok &= Group(10, x1);
    ok &= Group(20, y1);
    ok &= Group(11, x2);
    ok &= Group(21, y2);
    return ok;
}

bool CDxfFile::WriteLine(double x1, double y1, double z1, double x2, double y2, double z2) {
    if (!EntitiesAllowed()) return false;
    bool ok = EntityPrefix("LINE");
    ok &= Group(10, x1);
    ok &= Group(20, y1);
    ok &= Group(30, z1);
    ok &= Group(11, x2);
    ok &= Group(21, y2);
    ok &= Group(31, z2);
    return ok;
}

// The third argument is the thickness, not a height; a point with a height needs the four-argument
// form below. A thickness of 0 is left out, being the default.
bool CDxfFile::WritePoint(double x, double y, double thickness) {
    if (!EntitiesAllowed()) return false;
    bool ok = EntityPrefix("POINT");
    ok &= Group(10, x);
    ok &= Group(20, y);
    if (thickness != 0.0) ok &= Group(39, thickness);
    return ok;
}

bool CDxfFile::WritePoint(double x, double y, double z, double thickness) {
    if (!EntitiesAllowed()) return false;
    bool ok = EntityPrefix("POINT");
    ok &= Group(10, x);
    ok &= Group(20, y);
    ok &= Group(30, z);
    if (thickness != 0.0) ok &= Group(39, thickness);
    return ok;
}

// With three numbers the last is the radius. The form with four takes the height before it.
bool CDxfFile::WriteCircle(double x, double y, double radius) {
    if (!EntitiesAllowed()) return false;
    bool ok = EntityPrefix("CIRCLE");
    ok &= Group(10, x);
    ok &= Group(20, y);
    ok &= Group(40, radius);
    return ok;
}

bool CDxfFile::WriteCircle(double x, double y, double z, double radius) {
    if (!EntitiesAllowed()) return false;
    bool ok = EntityPrefix("CIRCLE");
    ok &= Group(10, x);
    ok &= Group(20, y);
    ok &= Group(30, z);
    ok &= Group(40, radius);
    return ok;
}

// The angles are in degrees and the arc runs counter-clockwise from start to end, as DXF has it.
// Only a positive thickness is written.
bool CDxfFile::WriteArc(double x, double y, double radius, double startAngle, double endAngle, double thickness) {
    if (!EntitiesAllowed()) return false;
    bool ok = EntityPrefix("ARC");
    if (thickness > 0.0) ok &= Group(39, thickness);
    ok &= Group(10, x);
    ok &= Group(20, y);
    ok &= Group(40, radius);
    ok &= Group(50, startAngle);
    ok &= Group(51, endAngle);
    return ok;
}

// The major axis is given as its end point relative to the centre, and the parameters are in
// radians: 0 to 2 pi is a full ellipse.
bool CDxfFile::WriteEllipse(double x, double y, double majorX, double majorY, double ratio, double startParam,
                            double endParam) {
    if (!EntitiesAllowed()) return false;
    bool ok = EntityPrefix("ELLIPSE");
    ok &= Group(10, x);
    ok &= Group(20, y);
    ok &= Group(11, majorX);
    ok &= Group(21, majorY);
    ok &= Group(40, ratio);
    ok &= Group(41, startParam);
    ok &= Group(42, endParam);
    return ok;
}

// Places a block by the name given to BeginBlock. An empty name is refused, but whether the block
// exists is not checked. The rotation is in degrees.
bool CDxfFile::WriteInsert(const std::string& block, double x, double y, double xScale, double yScale,
                           double rotation) {
    if (!EntitiesAllowed() || block.empty()) return false;
    bool ok = EntityPrefix("INSERT");
    ok &= Group(2, block);
    ok &= Group(10, x);
    ok &= Group(20, y);
    ok &= Group(41, xScale);
    ok &= Group(42, yScale);
    ok &= Group(50, rotation);
    return ok;
}

bool CDxfFile::WriteSolid(const DxfPoint3& p1, const DxfPoint3& p2, const DxfPoint3& p3, const DxfPoint3& p4) {
    if (!EntitiesAllowed()) return false;
    bool ok = EntityPrefix("SOLID");
    const DxfPoint3* corners[] = {&p1, &p2, &p3, &p4};
    // Corner i uses codes 10+i, 20+i and 30+i, so the third corner goes to 12, 22 and 32. DXF
    // fills a SOLID in the order 1, 2, 4, 3: corners given around the outline would make a bow
    // tie.
    for (int i = 0; i < 4; ++i) {
        ok &= Group(10 + i, corners[i]->x);
        ok &= Group(20 + i, corners[i]->y);
        ok &= Group(30 + i, corners[i]->z);
    }
    return ok;
}

bool CDxfFile::WriteSolidFace(int kind, const tag_DXFFACE& face) {
    if (kind != 3 && kind != 4) return false;
    // A triangle repeats its third point as the fourth corner, which is how a SOLID holds three
    // points.
    const DxfPoint3& last = kind == 3 ? face.points[2] : face.points[3];
    return WriteSolid(face.points[0], face.points[1], face.points[2], last);
}

// The vertices carry the current layer but no colour or line type of their own. An empty span
// still gives a complete entity, with the end mark right after the header.
bool CDxfFile::WritePolyline(std::span<const tag_DXFVERTEX> vertices, uint16_t flags) {
    if (!EntitiesAllowed()) return false;
    bool ok = EntityPrefix("POLYLINE");
    ok &= Group(70, int(flags));
    ok &= Group(66, " 1");
    ok &= Group(10, "0.0");
    ok &= Group(20, "0.0");
    for (const tag_DXFVERTEX& v : vertices) {
        ok &= Group(0, "VERTEX");
        ok &= Group(8, m_layer);
        ok &= Group(10, v.x);
        ok &= Group(20, v.y);
    }
    ok &= Group(0, "SEQEND");
    ok &= Group(8, "0");
    return ok;
}

bool CDxfFile::WriteText(const tag_DXFTEXT& t) {
    if (!EntitiesAllowed() || t.text.empty()) return false;
    bool ok = EntityPrefix("TEXT");
    // The text's own style goes before the current one. If both are empty, code 7 is left out and
    // the drawing's default style applies.
    const std::string& style = !t.styleName.empty() ? t.styleName : m_textStyle;
    if (!style.empty()) ok &= Group(7, style);
    ok &= Group(10, t.x);
    ok &= Group(20, t.y);
    // The justification packs two codes, the low byte for 72 and the next byte for 73: 0x0201
    // writes 72 as 1 and 73 as 2. The alignment point is written only along with them.
    if (t.justification != 0) {
        ok &= Group(72, t.justification & 0xFF);
        ok &= Group(73, (t.justification >> 8) & 0xFF);
        ok &= Group(11, t.alignX);
        ok &= Group(21, t.alignY);
    }
    ok &= Group(40, t.height);
    if (t.widthFactor != 0.0) ok &= Group(41, t.widthFactor);
    ok &= Group(50, t.rotation);
    ok &= Group(1, t.text);
    return ok;
}

bool CDxfFile::WriteStyledText(const tag_DXFLABEL& label) {
    tag_DXFTEXT t;
    t.text = label.text;
    // Both points get the same position, so the label stays at its place whether or not a
    // justification applies.
    t.x = t.alignX = label.x;
    t.y = t.alignY = label.y;
    t.height = label.height;
    t.rotation = label.rotation;
    t.widthFactor = label.widthFactor;
    t.styleName = label.styleName;
    return WriteText(t);
}

// Draws the shape with its tip or middle at the given point, turned by an angle in radians. A name
// that is not in kArrowShapes draws nothing and still returns true.
bool CDxfFile::WriteArrowHead(double x, double y, double angle, double size, const std::string& shape, int end) {
    bool ok = true;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Turns a unit point by the angle, scales it and moves it into place. With size 2 and a right
    // angle at (10, 10), the point (-1, 0.1667) goes to about (9.667, 8): the arrow points up and
    // its base lies 2 below the tip.
    auto at = [&](const double p[2]) {
        return DxfPoint3{x + size * (c * p[0] - s * p[1]), y + size * (s * p[0] + c * p[1]), 0.0};
    };
    for (const ArrowShape& a : kArrowShapes) {
        if (shape != a.name || end != a.end) continue;
        if (a.solid) {
            ok &= WriteSolid(at(a.points[0]), at(a.points[1]), at(a.points[2]), at(a.points[3]));
        } else {
            const DxfPoint3 p1 = at(a.points[0]);
            const DxfPoint3 p2 = at(a.points[1]);
            ok &= WriteLine(p1.x, p1.y, p2.x, p2.y);
        }
    }
    return ok;
}

// Draws a dimension from plain entities: points, lines, text and arrowheads. The line runs through
// (lineX, lineY) at the given angle in degrees, and the measured points are projected onto it. The
// current dimension style must have been added before, or nothing is written and the result is
// false.
bool CDxfFile::WriteAlignedDimension(double x1, double y1, double x2, double y2, double lineX, double lineY,
                                     double angleDeg, const std::string& text) {
    const tag_DXFDIMSTYLE* style = FindDimStyle(m_dimStyle);
    if (style == nullptr) return false;
    const double theta = angleDeg * kPi / 180.0;
    const double slope = std::tan(theta);

    // Foot of each measured point on the dimension line, and the direction
    // from the point towards (and past) the line.
    struct Foot { double x, y, dx, dy; };
    auto foot = [&](double xi, double yi) {
        Foot f{};
        if (slope != 0.0) {
            // Crosses the dimension line with its perpendicular through the point. On a line
            // through the origin with slope 1, the point (2, 0) has its foot at (1, 1). A slope of
            // 0 has no reciprocal and goes to the other branch.
            f.x = (xi / slope + (yi - lineY) + slope * lineX) / (1.0 / slope + slope);
            f.y = (f.x - lineX) * slope + lineY;
            // A point on the dimension line has no direction to it; its
            // extension line stays where it is instead of becoming NaN.
            if (f.x != xi || f.y != yi) {
                const double a = std::atan((f.y - yi) / (f.x - xi));
                // The arc tangent covers only half a turn, so the sign brings back the side. From
                // (2, 0) to (1, 1) the angle is -45 degrees, and the sign -1 turns it into the
                // direction (-0.707, 0.707).
                const double sign = f.x > xi ? 1.0 : -1.0;
                f.dx = std::cos(a) * sign;
                f.dy = std::sin(a) * sign;
            }
        } else {
            // On a horizontal line the foot is straight above or below: the point (3, 1) and a
            // line at height 5 give (3, 5) with dy = 1.
            f.x = xi;
            f.y = lineY;
            f.dy = lineY - yi >= 0.0 ? 1.0 : -1.0;
        }
        return f;
    };
    const Foot f1 = foot(x1, y1);
    const Foot f2 = foot(x2, y2);
    const double mx = (f1.x + f2.x) / 2.0;
    const double my = (f1.y + f2.y) / 2.0;

    // Marks the measured points before the style's colours are set, so they keep the current
    // colour. The 0.0 is the thickness.
    WritePoint(x1, y1, 0.0);
    WritePoint(x2, y2, 0.0);

    bool ok = true;
    // EntityPrefix reads m_colour, so each part of the dimension sets it from the style before it
    // is drawn.
    m_colour = style->dimLineColor;
    double textX = mx, textY = my;
    // Placement 1 puts the text beside an unbroken line, and 0 puts it in the line. With another
    // value neither line nor text is drawn, only the arrowheads and extension lines.
    const bool withText = style->textPlacement == 0 || style->textPlacement == 1;
    if (style->textPlacement == 1) {
        ok &= WriteLine(f1.x, f1.y, f2.x, f2.y);
        // The text is centred on its point, so half its height plus the gap keeps it clear of the
        // line. The shift is at a right angle to the line.
        const double lift = style->textHeight / 2.0 + style->textGap;
        textX = mx + lift * std::cos(theta + kPi / 2.0);
        textY = my + lift * std::sin(theta + kPi / 2.0);
    } else if (style->textPlacement == 0) {
        // Half the width kept free for the text, estimated from its length in bytes: ten bytes at
        // height 2 with a gap of 0.5 give 1 + 6 = 7.
        const double g = 2.0 * style->textGap + double(text.size()) * style->textHeight * 0.3;
        const double c = std::fabs(std::cos(theta));
        const double s = std::fabs(std::sin(theta));
        const double sign1 = Sign(f1.x - f2.x);
        const double sign2 = Sign(f2.x - f1.x);
        ok &= WriteLine(f1.x, f1.y, mx + g * c * sign1, my + g * s * sign1);
        ok &= WriteLine(mx + g * c * sign2, my + g * s * sign2, f2.x, f2.y);
    }
    if (withText) {
        m_colour = style->textColor;
        tag_DXFTEXT t;
        t.text = text;
        t.x = t.alignX = textX;
        t.y = t.alignY = textY;
        t.height = style->textHeight;
        // Unpacked by WriteText as 72 = 4 and 73 = 0, which in DXF centres the text on its
        // alignment point in both directions.
        t.justification = 4;
        t.rotation = angleDeg;
        // Zero makes WriteText leave the width factor out, so the text style decides.
        t.widthFactor = 0.0;
        t.styleName = style->textStyle;
        ok &= WriteText(t);
    }

    m_colour = style->dimLineColor;
    const double ddx = f2.x - f1.x;
    const double ddy = f2.y - f1.y;
    // Feet that coincide give a zero-length dimension: the arrowheads point
    // along +x rather than along a NaN angle.
    const double phi = ddx == 0.0 && ddy == 0.0 ? 0.0 : std::atan(ddy / ddx);
    double a1, a2;
    // For feet that differ in x, each arrow points away from the other foot. With feet at (0, 0)
    // and (4, 0), phi is 0: the first arrow gets pi and points left, the second gets 0 and points
    // right.
    if (f2.x > f1.x) {
        a1 = phi + kPi;
        a2 = phi;
    } else if (f1.x > f2.x) {
        a1 = phi;
        a2 = phi + kPi;
    } else {
        a1 = f2.y <= f1.y ? phi + kPi : phi;
        a2 = f2.y > f1.y ? phi + kPi : phi;
    }
    ok &= WriteArrowHead(f1.x, f1.y, a1, style->arrowSize, style->arrowBlock1, 1);
    ok &= WriteArrowHead(f2.x, f2.y, a2, style->arrowSize, style->arrowBlock2, 2);

    m_colour = style->extLineColor;
    // Each extension line starts extBeyond past the dimension line and stops extOffset short of
    // the measured point. For the point (3, 1) with its foot at (3, 5), values of 1 and 0.5 give a
    // line from (3, 6) to (3, 1.5).
    WriteLine(f1.x + style->extBeyond * f1.dx, f1.y + style->extBeyond * f1.dy, x1 + style->extOffset * f1.dx,
              y1 + style->extOffset * f1.dy);
    WriteLine(f2.x + style->extBeyond * f2.dx, f2.y + style->extBeyond * f2.dy, x2 + style->extOffset * f2.dx,
              y2 + style->extOffset * f2.dy);
    return ok;
}
