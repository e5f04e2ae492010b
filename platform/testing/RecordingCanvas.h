// A canvas that records what is drawn on it, for tests of drawing code
// (sky plots, charts, map symbols): each call becomes an operation with its
// coordinates and the pen, brush, font, colours and alignment in force.
// Text extents are fixed-pitch (one cell per character), so layout
// arithmetic in the code under test gives predictable numbers.
#pragma once

#include "platform/Canvas.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vtest {

struct CanvasOp {
    enum class Kind { Lines, Bezier, Polygon, Rectangle, Ellipse, RoundRect, Fill, Pixel, Text, DrawText };
    Kind kind = Kind::Lines;
    std::vector<platform::Point> points;   // lines, curves, polygons; the anchor of Text and Pixel
    platform::Rect rect;                   // shapes, fills, DrawText
    platform::Size corner;                 // RoundRect's corner ellipse
    std::string text;
    unsigned flags = 0;                    // DrawText flags
    platform::COLORREF color = 0;          // Fill and Pixel
    platform::CanvasState state;           // the state when drawn
};

class RecordingCanvas final : public platform::Canvas {
public:
    explicit RecordingCanvas(platform::Size size = {1000, 1000}, platform::Size cell = {8, 16})
        : m_size(size), m_cell(cell) {}

    const std::vector<CanvasOp>& Ops() const { return m_ops; }
    void Clear() { m_ops.clear(); }

    // The operations of one kind, in drawing order.
    std::vector<CanvasOp> OpsOf(CanvasOp::Kind kind) const {
        std::vector<CanvasOp> out;
        for (const CanvasOp& op : m_ops)
            if (op.kind == kind) out.push_back(op);
        return out;
    }

    platform::Size GetSize() const override { return m_size; }

    // The colour last set at (x, y); white where none was set.
    platform::COLORREF GetPixel(int x, int y) const override {
        if (x < 0 || y < 0 || x >= m_size.cx || y >= m_size.cy) return platform::kInvalidColor;
        const auto it = m_pixels.find({x, y});
        return it == m_pixels.end() ? platform::RGB(255, 255, 255) : it->second;
    }

    // One cell per character: every byte that does not continue a UTF-8
    // sequence.
    platform::Size GetTextExtent(std::string_view text) override {
        int chars = 0;
        for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
        return {chars * m_cell.cx, m_cell.cy};
    }

protected:
    void DoLines(std::span<const platform::Point> points) override { Add(CanvasOp::Kind::Lines, points); }
    void DoBezier(std::span<const platform::Point> points) override { Add(CanvasOp::Kind::Bezier, points); }
    void DoPolygon(std::span<const platform::Point> points) override { Add(CanvasOp::Kind::Polygon, points); }

    void DoShape(Shape shape, const platform::Rect& bounds, int cornerW, int cornerH) override {
        const CanvasOp::Kind kind = shape == Shape::Rectangle ? CanvasOp::Kind::Rectangle
                                    : shape == Shape::Ellipse ? CanvasOp::Kind::Ellipse
                                                              : CanvasOp::Kind::RoundRect;
        CanvasOp& op = Add(kind, {});
        op.rect = bounds;
        op.corner = {cornerW, cornerH};
    }

    void DoFill(const platform::Rect& rect, const platform::Brush& brush) override {
        CanvasOp& op = Add(CanvasOp::Kind::Fill, {});
        op.rect = rect;
        op.color = brush.color;
    }

    void DoSetPixel(int x, int y, platform::COLORREF color) override {
        const platform::Point p{x, y};
        CanvasOp& op = Add(CanvasOp::Kind::Pixel, std::span(&p, 1));
        op.color = color;
        m_pixels[{x, y}] = color;
    }

    void DoTextOut(int x, int y, std::string_view text) override {
        const platform::Point p{x, y};
        Add(CanvasOp::Kind::Text, std::span(&p, 1)).text = text;
    }

    int DoDrawText(std::string_view text, const platform::Rect& rect, unsigned flags) override {
        CanvasOp& op = Add(CanvasOp::Kind::DrawText, {});
        op.text = text;
        op.rect = rect;
        op.flags = flags;
        return m_cell.cy;
    }

private:
    CanvasOp& Add(CanvasOp::Kind kind, std::span<const platform::Point> points) {
        CanvasOp& op = m_ops.emplace_back();
        op.kind = kind;
        op.points.assign(points.begin(), points.end());
        op.state = State();
        return op;
    }

    platform::Size m_size;
    platform::Size m_cell;
    std::vector<CanvasOp> m_ops;
    std::map<std::pair<int, int>, platform::COLORREF> m_pixels;
};

}  // namespace vtest
