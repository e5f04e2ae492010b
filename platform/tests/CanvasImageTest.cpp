// Pictures drawn on the canvas and written as BMP and PNG, read back by our
// own header parsing, by Cairo's PNG reader and by ImageMagick's identify.
#include "platform/CairoCanvas.h"
#include "platform/ImageWriters.h"
#include "platform/tests/CanvasTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace platform;
namespace fs = std::filesystem;

constexpr COLORREF kLineColor = RGB(220, 20, 60);
constexpr COLORREF kEllipsePen = RGB(0, 0, 255);
constexpr COLORREF kEllipseBrush = RGB(255, 200, 0);
constexpr COLORREF kTextColor = RGB(0, 128, 64);
const Rect kTextArea{10, 110, 310, 190};
constexpr const char* kChinese = "残差 卫星信噪比";

// The scene of the acceptance pictures: lines, a filled ellipse and Chinese
// text in a face this machine lacks, so the Chinese fallback must serve.
void DrawScene(Canvas& c) {
    c.SelectPen(Pen::Solid(kLineColor));
    c.MoveTo(10, 10);
    c.LineTo(150, 10);
    c.LineTo(150, 90);
    c.SelectPen(Pen::Solid(kLineColor, 2));
    c.MoveTo(10, 30);
    c.LineTo(130, 90);
    c.SelectPen(Pen::Solid(kEllipsePen));
    c.SelectBrush(Brush::Solid(kEllipseBrush));
    c.Ellipse(180, 20, 300, 100);
    c.SelectFont(Font{"Arial", -28, 400, false, false});
    c.SetTextColor(kTextColor);
    c.SetBkMode(kTransparent);
    c.TextOut(20, 130, kChinese);
}

// A folder of its own for the files one test writes, removed afterwards.
struct ScratchDir {
    fs::path path = fs::path(::testing::TempDir()) / ("vestrel-canvas-" + std::to_string(::getpid()));
    ScratchDir() { fs::create_directories(path); }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

// A BMP file as the format defines it, decoded independently of the writer.
struct Bmp {
    std::vector<uint8_t> bytes;
    int width = 0, height = 0, bits = 0;
    size_t stride = 0;

    explicit Bmp(std::vector<uint8_t> b) : bytes(std::move(b)) {
        EXPECT_GE(bytes.size(), 54u);
        if (bytes.size() < 54) return;
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(Le32(bytes, 2), bytes.size()) << "file size field";
        EXPECT_EQ(Le32(bytes, 10), 54u) << "pixel offset";
        EXPECT_EQ(Le32(bytes, 14), 40u) << "info header size";
        width = int(Le32(bytes, 18));
        height = int(Le32(bytes, 22));
        EXPECT_EQ(Le16(bytes, 26), 1) << "planes";
        bits = Le16(bytes, 28);
        EXPECT_EQ(Le32(bytes, 30), 0u) << "uncompressed";
        stride = (size_t(width) * size_t(bits) + 31) / 32 * 4;
        EXPECT_EQ(bytes.size(), 54 + stride * size_t(height));
    }
    // Colour at (x, y) counted from the top, 5-bit channels widened by
    // repeating their top bits.
    COLORREF At(int x, int y) const {
        const size_t at = 54 + size_t(height - 1 - y) * stride + size_t(x) * size_t(bits / 8);
        if (bits == 24) return RGB(bytes[at + 2], bytes[at + 1], bytes[at]);
        const uint16_t v = Le16(bytes, at);
        const auto widen = [](unsigned c5) { return uint8_t(c5 << 3 | c5 >> 2); };
        return RGB(widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31));
    }
};

// Runs a program with an argument vector and returns its standard output,
// or nothing when it cannot be started or fails.
std::optional<std::string> RunProgram(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; spawned == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    ::close(fds[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

// identify's width, height and depth, plus the 8-bit RGB it decodes at
// each of `probes`.
std::optional<std::string> Identify(const fs::path& file, const std::vector<Point>& probes = {}) {
    std::string format = "%w %h %z";
    for (const Point& p : probes)
        for (const char* ch : {"r", "g", "b"})
            format += " %[fx:round(255*p{" + std::to_string(p.x) + "," + std::to_string(p.y) + "}." + ch + ")]";
    return RunProgram({"identify", "-format", format, file.string()});
}

bool HaveIdentify() { return RunProgram({"identify", "-version"}).has_value(); }

std::vector<int> Numbers(const std::string& text) {
    std::vector<int> out;
    for (size_t at = 0; at < text.size();) {
        size_t used = 0;
        out.push_back(std::stoi(text.substr(at), &used));
        at += used;
        while (at < text.size() && text[at] == ' ') ++at;
    }
    return out;
}

// ImageMagick widens 5-bit channels by scaling (v * 255 / 31), we by bit
// repetition; the two agree within one step.
void ExpectNumbersNear(const std::string& got, const std::string& want, int tolerance) {
    const std::vector<int> g = Numbers(got), w = Numbers(want);
    ASSERT_EQ(g.size(), w.size()) << got;
    for (size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(g[i], w[i], tolerance) << "field " << i << " of " << got;
}

std::string ColorText(COLORREF c) {
    return std::to_string(GetRValue(c)) + " " + std::to_string(GetGValue(c)) + " " + std::to_string(GetBValue(c));
}

class CanvasImage : public ::testing::Test {
protected:
    CairoCanvas canvas{320, 200};
    void SetUp() override { DrawScene(canvas); }
};

TEST_F(CanvasImage, SceneHasPenBrushAndTextColoursAtKnownPlaces) {
    EXPECT_EQ(canvas.GetPixel(10, 10), kLineColor);   // start of the first line
    EXPECT_EQ(canvas.GetPixel(80, 10), kLineColor);
    EXPECT_EQ(canvas.GetPixel(150, 50), kLineColor);  // second leg, vertical
    EXPECT_EQ(canvas.GetPixel(240, 60), kEllipseBrush);
    EXPECT_EQ(canvas.GetPixel(240, 20), kEllipsePen);  // top of the outline
    EXPECT_EQ(canvas.GetPixel(181, 21), RGB(255, 255, 255)) << "corner of the box is outside the ellipse";

    // Seven CJK characters and a space at an em of 28 pixels: each glyph is
    // about one em wide and the line about 1.1-1.6 em high.
    const Rect ink = canvastest::InkBox(canvas, kTextArea);
    ASSERT_FALSE(ink.IsEmpty()) << "Chinese text left no ink";
    EXPECT_GE(ink.left, 20);
    EXPECT_GE(ink.top, 130);
    EXPECT_GT(ink.Width(), 6 * 28);
    EXPECT_LT(ink.Width(), 8 * 28);
    EXPECT_GT(ink.Height(), 20);
    EXPECT_LE(ink.Height(), 32);
    const Size extent = canvas.GetTextExtent(kChinese);
    EXPECT_GE(extent.cx, ink.Width());
    EXPECT_LE(extent.cx, ink.Width() + 28);
    EXPECT_GE(extent.cy, 28);
    EXPECT_LE(extent.cy, 48);
    // Glyph strokes are solid: many pixels carry the full text colour.
    EXPECT_GT(canvastest::CountPixels(canvas, ink, kTextColor), 200);
}

TEST_F(CanvasImage, BmpFilesKeepSizeDepthAndColours) {
    const ScratchDir scratch;
    const fs::path& dir = scratch.path;
    const struct {
        BmpDepth depth;
        const char* name;
    } cases[] = {{BmpDepth::Bits24, "scene24.bmp"}, {BmpDepth::Bits16, "scene16.bmp"}};
    const std::vector<Point> probes = {{80, 10}, {240, 60}, {5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        ASSERT_TRUE(SaveBmp(file, canvas.Pixels(), c.depth));
        const Bmp bmp(ReadAll(file));
        EXPECT_EQ(bmp.width, 320);
        EXPECT_EQ(bmp.height, 200);
        EXPECT_EQ(bmp.bits, int(c.depth));
        if (c.depth == BmpDepth::Bits16) {
            // The report pictures' size rule: 54 + 2 x width x height.
            EXPECT_EQ(bmp.bytes.size(), 54u + 2u * 320u * 200u);
        }
        for (const Point& p : probes) {
            const COLORREF want = canvas.GetPixel(p.x, p.y);
            const COLORREF got = bmp.At(p.x, p.y);
            for (int shift : {0, 8, 16}) {
                const int diff = int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF);
                EXPECT_LE(std::abs(diff), c.depth == BmpDepth::Bits24 ? 0 : 7) << "at " << p.x << "," << p.y;
            }
        }
        if (!HaveIdentify()) {
            std::printf("identify not found: ImageMagick cross-check skipped\n");
            continue;
        }
        const std::optional<std::string> id = Identify(file, probes);
        ASSERT_TRUE(id) << "identify could not read " << file;
        std::string want = "320 200 8";
        for (const Point& p : probes) want += " " + ColorText(bmp.At(p.x, p.y));
        ExpectNumbersNear(*id, want, c.depth == BmpDepth::Bits24 ? 0 : 1);
    }
}

TEST_F(CanvasImage, PngIsEightBitRgbWithTheCanvasPixels) {
    const fs::path file = "CanvasImage_Scene.png";   // kept in the build tree to look at
    ASSERT_TRUE(SavePng(file, canvas.Pixels()));
    const std::vector<uint8_t> bytes = ReadAll(file);
    ASSERT_GE(bytes.size(), 33u);
    EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 12, "IHDR", 4), 0);
    EXPECT_EQ(Be32(bytes, 16), 320u);
    EXPECT_EQ(Be32(bytes, 20), 200u);
    EXPECT_EQ(bytes[24], 8) << "bit depth";
    EXPECT_EQ(bytes[25], 2) << "colour type RGB";

    cairo_surface_t* back = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
    const PixelView view{cairo_image_surface_get_width(back), cairo_image_surface_get_height(back),
                         cairo_image_surface_get_stride(back), cairo_image_surface_get_data(back)};
    ASSERT_EQ(view.width, 320);
    ASSERT_EQ(view.height, 200);
    int differing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) differing += view.At(x, y) != canvas.GetPixel(x, y);
    cairo_surface_destroy(back);
    EXPECT_EQ(differing, 0);

    if (!HaveIdentify()) GTEST_SKIP() << "identify not found: ImageMagick cross-check skipped";
    const std::optional<std::string> id = Identify(file, {{240, 60}});
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, "320 200 8 " + ColorText(kEllipseBrush));
}

// 16-bit pixels keep the top five bits of each channel; ImageMagick, an
// independent reader, must see the same quantised colours.
TEST(CanvasBmp16, ColoursRoundTripWithinFiveBitQuantisation) {
    const COLORREF colours[] = {RGB(0, 0, 0),       RGB(255, 255, 255), RGB(255, 0, 0),   RGB(0, 255, 0),
                                RGB(0, 0, 255),     RGB(128, 128, 255), RGB(0, 128, 64),  RGB(196, 128, 0),
                                RGB(156, 156, 156), RGB(7, 8, 9),       RGB(100, 150, 200)};
    const int n = int(std::size(colours));
    CairoCanvas canvas(n, 3);   // odd width: rows need padding
    for (int i = 0; i < n; ++i)
        for (int y = 0; y < 3; ++y) canvas.SetPixel(i, y, colours[i]);
    const ScratchDir scratch;
    const fs::path file = scratch.path / "palette16.bmp";
    ASSERT_TRUE(SaveBmp(file, canvas.Pixels(), BmpDepth::Bits16));
    const Bmp bmp(ReadAll(file));
    ASSERT_EQ(bmp.bits, 16);
    std::vector<Point> probes;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        for (int y = 0; y < 3; ++y) {
            const COLORREF back = bmp.At(i, y);
            EXPECT_EQ(GetRValue(back) >> 3, GetRValue(colours[i]) >> 3);
            EXPECT_EQ(GetGValue(back) >> 3, GetGValue(colours[i]) >> 3);
            EXPECT_EQ(GetBValue(back) >> 3, GetBValue(colours[i]) >> 3);
        }
        probes.push_back({i, 1});
    }
    EXPECT_EQ(bmp.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(bmp.At(1, 2), RGB(255, 255, 255));

    if (!HaveIdentify()) GTEST_SKIP() << "identify not found: ImageMagick cross-check skipped";
    const std::optional<std::string> id = Identify(file, probes);
    ASSERT_TRUE(id);
    std::string want = std::to_string(n) + " 3 8";
    for (const Point& p : probes) want += " " + ColorText(bmp.At(p.x, p.y));
    ExpectNumbersNear(*id, want, 1);
}

TEST(CanvasImageWriters, RefuseAViewWithoutPixelsAndAnUnwritablePath) {
    EXPECT_THROW(EncodeBmp(PixelView{}, BmpDepth::Bits24), std::invalid_argument);
    EXPECT_THROW(SavePng("x.png", PixelView{}), std::invalid_argument);
    CairoCanvas canvas(4, 4);
    EXPECT_FALSE(SaveBmp("/nonexistent-dir/x.bmp", canvas.Pixels(), BmpDepth::Bits24));
    EXPECT_FALSE(SavePng("/nonexistent-dir/x.png", canvas.Pixels()));
}

}  // namespace
